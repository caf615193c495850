// Turns the driver log on for one test, into a folder of its own under
// /tmp/DrvLog (tests using it take the drvlog resource lock), and off again.
#ifndef KSMFP_TEST_LOG_CAPTURE_H
#define KSMFP_TEST_LOG_CAPTURE_H

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os/debug.h"

namespace ksmfp::test {

class LogCapture {
public:
    explicit LogCapture(const std::string& tag, unsigned level = 1)
        : m_folder("/tmp/DrvLog/ksmfp_" + tag + "_" + std::to_string(getpid())) {
        mkdir("/tmp/DrvLog", 0700);
        mkdir(m_folder.c_str(), 0700);
        std::ofstream(kConf) << "DebugLevel " << level << "\nSavePath " << m_folder << "\n";
        ksmfp::Debug::InitializeDbg("KG20Log");
    }
    ~LogCapture() {
        unlink(kConf);
        ksmfp::Debug::InitializeDbg("KG20Log");
        unlink(path().c_str());
        rmdir(m_folder.c_str());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string path() const { return m_folder + "/KG20Log.txt"; }
    std::string text() const {
        std::ifstream in(path());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Whether the log holds `line` as a whole line.
    bool hasLine(const std::string& line) const { return text().find("\t" + line + "\r\n") != std::string::npos; }

private:
    static constexpr const char* kConf = "/tmp/DrvLog/Debug.conf";
    std::string m_folder;
};

}  // namespace ksmfp::test

#endif
