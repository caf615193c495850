// The driver log end to end: configuration, both writing modes with many
// threads, the start banner, dumps, columns, raw files and the protections
// of a log that lives in a shared folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "drvlog_fixture.h"
#include "log/driver_log.h"
#include "os/ks_thread.h"

namespace {

// "%x-%x:" process and thread, "%.3f : " processor time, then the columns.
const std::regex kPrefixed(R"(^[0-9a-f]+-[0-9a-f]+:[0-9]+\.[0-9]{3} : (.*)$)");

// A line without the prefix keeps a marker that equals no expected text, so comparing it fails
// instead of passing unnoticed.
std::string TextOf(const std::string& line)
{
    std::smatch m;
    return std::regex_match(line, m, kPrefixed) ? m[1].str() : std::string("<unprefixed> ") + line;
}

// The texts of this process's lines.
std::vector<std::string> Texts(const std::vector<std::string>& lines)
{
    std::vector<std::string> texts;
    // The filter needs the whole line, since it reads the process number from the prefix that
    // TextOf then strips.
    for (const auto& line : lines)
        if (!DrvLogFixture::FromOtherProcess(line))
            texts.push_back(TextOf(line));
    return texts;
}

// Writes `perThread` numbered lines from each of `threads` threads at once.
void WriteFromThreads(int threads, int perThread)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // worker runs.
        workers.emplace_back([t, perThread] {
            for (int i = 0; i < perThread; ++i)
                DbgPrintf(1, "worker %d line %d %s", t, i, "payload-payload-payload-payload");
        });
    }
    for (auto& w : workers)
        w.join();
}

// Every line of every thread exactly once, untorn, in each thread's order.
void ExpectAllLines(const std::vector<std::string>& texts, int threads, int perThread)
{
    std::map<int, int> next;
    int seen = 0;
    const std::regex worker(R"(^worker (\d+) line (\d+) payload-payload-payload-payload$)");
    for (const auto& text : texts) {
        // Banner lines and the tests' own closing lines are passed over.
        if (text.rfind("worker ", 0) != 0)
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, worker)) << "torn line: " << text;
        const int t = std::stoi(m[1]);
        const int i = std::stoi(m[2]);
        ASSERT_EQ(i, next[t]) << "thread " << t << " lost or reordered a line";
        next[t] = i + 1;
        ++seen;
    }
    // The order check cannot notice lines missing at the end of a thread's run, or a thread that
    // wrote nothing; the total does.
    EXPECT_EQ(seen, threads * perThread);
}

class DriverLog : public DrvLogFixture {};

}  // namespace

// Level 2 lets levels 1 and 2 through and drops 3, so five banner lines and two messages make the
// seven expected.
TEST_F(DriverLog, DirectModeWritesPrefixedLinesAtTheConfiguredLevel)
{
    Configure(2, false);
    InitializeDbg(nullptr);
    DbgPrintf(1, "=> KSInitializeDriver");
    DbgPrintf(2, "detail %d", 42);
    DbgPrintf(3, "raw level line");
    TerminateDbg();

    std::string rest;
    const auto texts = Texts(Lines(ReadFile(LogPath()), &rest));
    // An empty rest means the file ends with a complete CR LF, with no partial line behind it.
    EXPECT_EQ(rest, "");
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0], "============Debug Start============");
    EXPECT_TRUE(std::regex_match(texts[1], std::regex(R"(Date: \d{4}/\d{1,2}/\d{1,2} \d\d:\d\d:\d\d)")));
    char pid[32];
    std::snprintf(pid, sizeof(pid), "Process ID: %x", static_cast<unsigned>(getpid()));
    EXPECT_EQ(texts[2], pid);
    EXPECT_TRUE(std::regex_match(texts[3], std::regex(R"(Linux: Version .+)"))) << texts[3];
    EXPECT_TRUE(std::regex_match(texts[4], std::regex(R"(Driver LLD path \(/.*/\) version = .+\..+)"))) << texts[4];
    EXPECT_EQ(texts[5], "=> KSInitializeDriver");
    EXPECT_EQ(texts[6], "detail 42");

    struct stat st;
    ASSERT_EQ(stat(LogPath().c_str(), &st), 0);
    // The mask keeps the permission bits alone: read and write for the owner and nothing for group
    // or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DriverLog, ALineAtADisabledLevelIsNotFormatted)
{
    Configure(1, false);
    InitializeDbg(nullptr);
    // Formatting this would read through an invalid pointer.
    DbgPrintf(2, "%s", reinterpret_cast<const char*>(static_cast<uintptr_t>(8)));
    // Reaching this call already shows that the disabled line's argument was not read; the file
    // then shows that logging still works.
    DbgPrintf(1, "still alive");
    TerminateDbg();
    const auto texts = Texts(Lines(ReadFile(LogPath())));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "still alive");
}

// The file must not even be created, which is a stronger demand than an empty one. Level 0 also
// silences a line that is itself written at level 0.
TEST_F(DriverLog, LevelZeroWritesNothingNotEvenTheBanner)
{
    Configure(0, true);
    InitializeDbg(nullptr);
    DbgPrintf(0, "level zero line");
    DbgPrintf(1, "level one line");
    TerminateDbg();
    EXPECT_FALSE(Exists(LogPath()));
}

TEST_F(DriverLog, BufferedModeKeepsEveryLineOfManyThreadsAndDrainsAtStop)
{
    Configure(1, true);
    InitializeDbg(nullptr);
    // About 1.3 MB: the 512 KiB ring wraps several times.
    WriteFromThreads(8, 2500);
    // The workers are joined by now, so this line is queued after their 20,000 and must come out
    // last.
    DbgPrintf(1, "last line before stop");
    TerminateDbg();

    std::string rest;
    const auto texts = Texts(Lines(ReadFile(LogPath()), &rest));
    EXPECT_EQ(rest, "");
    ExpectAllLines(texts, 8, 2500);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "last line before stop");
}

// The same completeness and order check without the ring, on 6 times 300, or 1,800 lines.
TEST_F(DriverLog, DirectModeKeepsEveryLineOfManyThreads)
{
    Configure(1, false);
    InitializeDbg(nullptr);
    WriteFromThreads(6, 300);
    TerminateDbg();
    std::string rest;
    const auto texts = Texts(Lines(ReadFile(LogPath()), &rest));
    EXPECT_EQ(rest, "");
    ExpectAllLines(texts, 6, 300);
}

// Nothing waits between the last write and the stop, so TerminateDbg itself has to see the pending
// lines into the file.
TEST_F(DriverLog, LinesWrittenJustBeforeStopReachTheFile)
{
    Configure(1, true);
    InitializeDbg(nullptr);
    for (int i = 0; i < 50; ++i)
        DbgPrintf(1, "closing line %d", i);
    TerminateDbg();
    const auto texts = Texts(Lines(ReadFile(LogPath())));
    ASSERT_GE(texts.size(), 50u);
    EXPECT_EQ(texts.back(), "closing line 49");
}

TEST_F(DriverLog, SymlinkedLogFileIsRefusedInBothModes)
{
    // The link's target does not exist, so its appearance would show that some open followed the
    // link and created it.
    const std::string target = SaveDir() + "/victim";
    ASSERT_EQ(symlink(target.c_str(), LogPath().c_str()), 0);
    for (bool buffered : {false, true}) {
        Configure(2, buffered);
        InitializeDbg(nullptr);
        DbgPrintf(1, "must not reach the link's target");
        TerminateDbg();
        // After the stop a line takes the plain append path, which has to refuse the link as well.
        DbgPrintf(1, "nor after the stop");
        EXPECT_FALSE(Exists(target)) << (buffered ? "buffered" : "direct");
    }
}

TEST_F(DriverLog, UntrustedConfigurationIsIgnored)
{
    // A start that finds no usable configuration keeps the previous level. Starting once at level
    // 0 makes the later checks for 0 independent of earlier tests.
    WriteConfig("DebugLevel 0\n");
    InitializeDbg(nullptr);
    TerminateDbg();

    // Writable by others: anyone could have put it there.
    Configure(2, false);
    // This must follow Configure, which ends by setting the mode to 0644.
    chmod(ConfigPath(), 0666);
    InitializeDbg(nullptr);
    DbgPrintf(1, "must not be written");
    TerminateDbg();
    EXPECT_FALSE(Exists(LogPath()));
    EXPECT_EQ(GetDebugLevel(), 0u);

    // A link in place of the file.
    const std::string real = SaveDir() + "/real.conf";
    {
        FILE* f = std::fopen(real.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "DebugLevel 2\nSavePath %s\n", SaveDir().c_str());
        std::fclose(f);
    }
    // symlink fails if the name is already taken, so the configuration written above has to go
    // first.
    RemoveConfig();
    ASSERT_EQ(symlink(real.c_str(), ConfigPath()), 0);
    InitializeDbg(nullptr);
    DbgPrintf(1, "must not be written either");
    TerminateDbg();
    EXPECT_FALSE(Exists(LogPath()));
    EXPECT_EQ(GetDebugLevel(), 0u);
}

// What another user could steer: a group-writable configuration, a save
// folder of theirs, the shared folder as a link. The log stays off in each
// case, and standard error says so at most once.
TEST_F(DriverLog, OnlyTheUserOrRootSteersTheLog)
{
    testing::internal::CaptureStderr();
    Configure(2, false);
    // Writable by the group alone, unlike the 0666 case of the previous test, is already enough
    // for a refusal.
    chmod(ConfigPath(), 0664);
    InitializeDbg(nullptr);
    DbgPrintf(1, "must not be written");
    TerminateDbg();
    EXPECT_FALSE(Exists(LogPath()));
    EXPECT_EQ(GetDebugLevel(), 0u);

    // Giving a folder to another user takes root, so other users skip this case. The group
    // argument of -1 leaves the group unchanged.
    if (geteuid() == 0) {
        Configure(2, false);
        ASSERT_EQ(chown(SaveDir().c_str(), 4242, static_cast<gid_t>(-1)), 0);
        InitializeDbg(nullptr);
        DbgPrintf(1, "must not reach another user's folder");
        TerminateDbg();
        EXPECT_FALSE(Exists(LogPath()));
        // The folder is taken back so that the link case below cannot pass merely because the save
        // folder has a foreign owner.
        ASSERT_EQ(chown(SaveDir().c_str(), 0, static_cast<gid_t>(-1)), 0);
    }

    // The shared folder as a link to a folder whose file would be trusted.
    const std::string kept = "/tmp/DrvLog.kept." + std::to_string(getpid());
    const std::string real = SaveDir() + "/real";
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    {
        FILE* f = std::fopen((real + "/Debug.conf").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "DebugLevel 2\nSavePath %s\n", SaveDir().c_str());
        std::fclose(f);
    }
    ASSERT_EQ(rename("/tmp/DrvLog", kept.c_str()), 0);
    // The outcome is only remembered here and asserted after the real folder is back in place,
    // since a failed assertion returns at once and would leave the machine without it.
    const bool linked = symlink(real.c_str(), "/tmp/DrvLog") == 0;
    if (linked) {
        InitializeDbg(nullptr);
        DbgPrintf(1, "must not follow the link");
        TerminateDbg();
        unlink("/tmp/DrvLog");
    }
    ASSERT_EQ(rename(kept.c_str(), "/tmp/DrvLog"), 0);
    // The fixture's cleanup unlinks plain entries and does not descend, so a subfolder left here
    // would keep the save folder from being removed.
    unlink((real + "/Debug.conf").c_str());
    rmdir(real.c_str());
    ASSERT_TRUE(linked);
    EXPECT_FALSE(Exists(LogPath()));
    EXPECT_EQ(GetDebugLevel(), 0u);

    const std::string err = testing::internal::GetCapturedStderr();
    size_t reports = 0;
    // The search resumes one character past each hit, so every report in the captured text is
    // counted.
    for (size_t at = err.find("log off"); at != std::string::npos; at = err.find("log off", at + 1))
        ++reports;
    EXPECT_LE(reports, 1u) << err;
}

// The file mixes a comment, a key without a value, an unknown key and repeated keys. None of them
// may stop the reading, and the level ends at 2, as the later line says.
TEST_F(DriverLog, ConfigurationLinesAndSavePath)
{
    const std::string noSlash = SaveDir();  // the log appends the "/"
    WriteConfig("# comment line\nDebugLevel 9\nBufferedLog\nUnknownKey 5\nDebugLevel 2\n"
                "SavePath " + noSlash + "\nBufferedLog 0\n");
    InitializeDbg(nullptr);
    EXPECT_EQ(GetDebugLevel(), 2u);
    EXPECT_EQ(std::string(GetDebugSavePath()), noSlash + "/");
    DbgPrintf(2, "level two");
    // Direct mode: the line is in the file before the log stops.
    const auto texts = Texts(Lines(ReadFile(LogPath())));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "level two");
    TerminateDbg();
}

// Twenty bytes make one line of 16 and one of 4, whose offset is printed in hexadecimal as 0010.
// The dump of length 0 and the one at level 2 must add nothing, or the last two lines would
// differ.
TEST_F(DriverLog, DumpWritesSixteenBytesALine)
{
    Configure(1, false);
    InitializeDbg(nullptr);
    unsigned char data[20];
    for (int i = 0; i < 20; ++i)
        data[i] = static_cast<unsigned char>(i);
    DbgDump(1, data, 20);
    DbgDump(1, data, 0);
    DbgDump(2, data, 20);
    TerminateDbg();
    const auto texts = Texts(Lines(ReadFile(LogPath())));
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "0000 : 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ");
    EXPECT_EQ(texts.back(), "0010 : 10 11 12 13 ");
}

TEST_F(DriverLog, LongLinesAreCutAndStillEndTheLine)
{
    Configure(1, true);
    InitializeDbg(nullptr);
    const std::string longText(1000, 'x');
    DbgPrintf(1, "%s", longText.c_str());
    DbgPrintf(1, "after the long one");
    TerminateDbg();
    std::string rest;
    // Whole lines are kept here, not just their texts, because the prefix counts toward the length
    // limit.
    const auto lines = OwnLines(Lines(ReadFile(LogPath()), &rest));
    EXPECT_EQ(rest, "");
    ASSERT_GE(lines.size(), 2u);
    const std::string& cut = lines[lines.size() - 2];
    // Lines removed the CR LF, so its two characters are added back before comparing with 255.
    EXPECT_LE(cut.size() + 2, 255u);
    EXPECT_NE(TextOf(cut).find("xxxx"), std::string::npos);
    EXPECT_EQ(TextOf(lines.back()), "after the long one");
}

TEST_F(DriverLog, RegisteredThreadsWriteInTheirOwnColumn)
{
    Configure(1, false);
    InitializeDbg(nullptr);
    std::vector<bool> registered;
    // The worker registers its own id, as the column is looked up for the thread that writes. The
    // vector needs no lock because it is read only after the join.
    std::thread worker([&registered] {
        const uint64_t id = GetCurrentKsThreadId();
        registered.push_back(DbgNewThread(id));
        DbgPrintf(1, "in column one");
        registered.push_back(DbgDelThread(id));
        // The second removal finds nothing registered and must return false, the last of the three
        // expected results.
        registered.push_back(DbgDelThread(id));
        DbgPrintf(1, "back in column zero");
    });
    worker.join();
    // Column 0 belongs to this thread; seven more fit, the ninth does not.
    int accepted = 0;
    for (uint64_t id = 1001; id <= 1008; ++id)
        accepted += DbgNewThread(id) ? 1 : 0;
    EXPECT_EQ(accepted, 7);
    for (uint64_t id = 1001; id <= 1008; ++id)
        DbgDelThread(id);
    TerminateDbg();
    // Once the log has stopped, registration is refused even though the columns were given back.
    EXPECT_FALSE(DbgNewThread(1));

    EXPECT_EQ(registered, (std::vector<bool>{true, true, false}));
    const auto texts = Texts(Lines(ReadFile(LogPath())));
    ASSERT_GE(texts.size(), 2u);
    // Column one shows as four leading spaces after the prefix; after DbgDelThread the same thread
    // writes without them.
    EXPECT_EQ(texts[texts.size() - 2], "    in column one");
    EXPECT_EQ(texts.back(), "back in column zero");
}

// A line written after the stop has no prefix and ends in a bare LF, so Lines could not split it
// off. The test searches the raw text for it instead.
TEST_F(DriverLog, AfterStopLinesAreAppendedPlainly)
{
    Configure(1, true);
    InitializeDbg(nullptr);
    TerminateDbg();
    DbgPrintf(1, "<= KSInitializeDriver ret=%d", -2006);
    const std::string text = ReadFile(LogPath());
    const std::string tail = "<= KSInitializeDriver ret=-2006\n";
    // The last occurrence is taken, and what follows is filtered by process, since others may
    // append to the file meanwhile.
    const size_t at = text.rfind(tail);
    ASSERT_NE(at, std::string::npos) << "the plain line is missing";
    std::string rest;
    EXPECT_TRUE(OwnLines(Lines(text.substr(at + tail.size()), &rest)).empty()) << "nothing of ours after it";
    EXPECT_EQ(rest, "");
}

TEST_F(DriverLog, RawFilesAreAppendedRemovedAndNeverFollowLinks)
{
    Configure(3, true);
    InitializeDbg(nullptr);
    AppendDebugRawFile("page1.raw", "abc", 3);
    AppendDebugRawFile("page1.raw", "def", 3);
    const std::string raw = SaveDir() + "/page1.raw";
    // The log is still running in buffered mode here, so raw data must reach its file during the
    // call and not at the stop.
    EXPECT_EQ(ReadFile(raw), "abcdef");
    struct stat st;
    ASSERT_EQ(stat(raw.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    DeleteDebugRawFile("page1.raw");
    EXPECT_FALSE(Exists(raw));

    // As with the log file, the target is missing at first, so following the link would create it.
    const std::string target = SaveDir() + "/elsewhere";
    ASSERT_EQ(symlink(target.c_str(), (SaveDir() + "/page2.raw").c_str()), 0);
    AppendDebugRawFile("page2.raw", "secret", 6);
    EXPECT_FALSE(Exists(target));
    TerminateDbg();
}
