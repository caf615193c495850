// Runs a test against the real log configuration "/tmp/DrvLog/Debug.conf":
// whatever was there before is put back afterwards, and the log itself is
// pointed at a private folder of the test. Every process on the machine
// reads that one file, so a test holds a machine-wide lock while it owns
// it: two test runs at once (two build folders, two ctest runs) would
// otherwise send each other's logs and raw dumps into their own folders.
#ifndef KS_TEST_DRVLOG_FIXTURE_H
#define KS_TEST_DRVLOG_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

class DrvLogFixture : public ::testing::Test {
public:
    // A line whose "%x-%x:" prefix names another process: any process that
    // reads the configuration while a test owns it writes into its folder.
    static bool FromOtherProcess(const std::string& line);
    static std::vector<std::string> OwnLines(std::vector<std::string> lines);

protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the configuration file with these lines (mode 0644).
    void WriteConfig(const std::string& text);
    // Writes a configuration that sends the log to the test's folder.
    void Configure(int level, bool buffered);
    void RemoveConfig();

    std::string LogPath() const { return m_saveDir + "/KSDrv.txt"; }
    const std::string& SaveDir() const { return m_saveDir; }
    static std::string ReadFile(const std::string& path);
    static bool Exists(const std::string& path);
    // The log's lines without their CR LF; `rest` receives what follows the
    // last line end.
    static std::vector<std::string> Lines(const std::string& text, std::string* rest = nullptr);

    static const char* ConfigPath() { return "/tmp/DrvLog/Debug.conf"; }

private:
    bool m_locked = false;
    bool m_createdDir = false;
    bool m_hadConfig = false;
    std::string m_savedConfig;
    std::string m_saveDir;
};

#endif
