// A second local user for tests that must not touch the home folder of the
// user who runs them: code that takes its folder from the password database
// (not from HOME) is run as this user, whose home the test made and removes.
#ifndef KS_TEST_LOCAL_USER_H
#define KS_TEST_LOCAL_USER_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace kstest {

// Becomes another user for good, without root's supplementary groups.
bool RunAs(uid_t uid, gid_t gid);

// Runs `body` in a child process and gives its exit code (-1 when it did
// not exit by itself).
int InChild(const std::function<int()>& body);

// A local user of the test's own with a home folder of its own (mode 0700)
// in a folder that only root may change; removed with the object. Made
// only when the test runs as root.
class LocalUser {
public:
    LocalUser();
    ~LocalUser();
    LocalUser(const LocalUser&) = delete;
    LocalUser& operator=(const LocalUser&) = delete;

    bool made() const { return made_; }
    const char* why() const { return why_.c_str(); }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    const std::string& home() const { return home_; }
    bool become() const { return RunAs(uid_, gid_); }
    // Gives `path` and everything in it to the user.
    bool hand(const std::string& path) const;

private:
    void remove();
    std::string top_, home_, name_, why_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool made_ = false;
};

}  // namespace kstest

// A test that cannot become another user says so where a person reads the
// run, not only in the test's result.
#define SKIP_WITHOUT_SECOND_USER(why)                                                                      \
    do {                                                                                                   \
        std::fprintf(stderr, "\n*** NOT TESTED: %s: %s ***\n\n",                                           \
                     ::testing::UnitTest::GetInstance()->current_test_info()->name(), (why));              \
        GTEST_SKIP() << (why);                                                                             \
    } while (0)

#endif
