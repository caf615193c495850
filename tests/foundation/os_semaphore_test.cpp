// Named semaphores: creation, reuse of an existing name and who removes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>
#include <string>

#include "os/ks_semaphore.h"

namespace {

// Exercises the named-semaphore wrapper with two handles on one name: the first creates the
// semaphore and owns its name, the second merely opens it, and the name goes away when the owner
// is destroyed. Names carry the process id, so test processes running side by side do not meet on
// one semaphore.
std::string TestName()
{
    return "/ks_foundation_sem_" + std::to_string(getpid());
}

// Opening without O_CREAT fails when the name is missing, so the probe cannot create what it looks
// for.
bool NameExists(const std::string& name)
{
    sem_t* s = sem_open(name.c_str(), 0);
    if (s == SEM_FAILED)
        return false;
    sem_close(s);
    return true;
}

}  // namespace

TEST(KsSemaphore, CreatorOwnsTheNameAndOpenersDoNot)
{
    const std::string name = TestName();
    // A leftover name would make the first handle an opener, with owner 0.
    sem_unlink(name.c_str());
    sem_Info creator;
    sem_Info opener;
    InitialInvalidKsSemaphore(&creator);
    InitialInvalidKsSemaphore(&opener);
    EXPECT_FALSE(IsValidKsSemaphore(&creator));

    ASSERT_TRUE(CreateKsSemaphore(&creator, name.c_str(), 1));
    EXPECT_EQ(creator.owner, 1);
    EXPECT_STREQ(creator.name, name.c_str());
    ASSERT_TRUE(CreateKsSemaphore(&opener, name.c_str(), 5));  // value ignored
    EXPECT_EQ(opener.owner, 0);

    // Both handles count the same semaphore, which started at 1.
    EXPECT_TRUE(TryWaitKsSemaphore(&opener));
    // The opener has just taken the count from 1 to 0; a start value of 5 would still let this
    // succeed.
    EXPECT_FALSE(TryWaitKsSemaphore(&creator));
    EXPECT_EQ(PostKsSemaphore(&creator), 0);
    EXPECT_TRUE(TryWaitKsSemaphore(&creator));

    EXPECT_TRUE(DestroyKsSemaphore(&opener));
    EXPECT_FALSE(IsValidKsSemaphore(&opener));
    EXPECT_TRUE(NameExists(name));
    EXPECT_TRUE(DestroyKsSemaphore(&creator));
    EXPECT_FALSE(NameExists(name));
    EXPECT_EQ(creator.name[0], '\0');
}

TEST(KsSemaphore, FailedCreateStoresNothing)
{
    // Left uninitialised on purpose: the failed create itself must leave an invalid handle with an
    // empty name.
    sem_Info s;
    EXPECT_FALSE(CreateKsSemaphore(&s, "/no/slashes/allowed", 0));
    EXPECT_FALSE(IsValidKsSemaphore(&s));
    EXPECT_EQ(s.name[0], '\0');
    EXPECT_TRUE(DestroyKsSemaphore(&s));
}
