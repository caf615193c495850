// The built driver library carries every name of the JPEG library's export
// lists: the codec calls the wrapper forwards and the crop calls with them,
// which a static link could otherwise leave out of the archive.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const char* path)
{
    std::vector<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t end = line.find_first_of(" \t#");
        line = line.substr(0, end);
        if (!line.empty())
            names.push_back(line);
    }
    return names;
}

TEST(PictavoExports, DriverLibraryDefinesEveryJpegExport)
{
    void* lib = dlopen(KS_DRIVER_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    std::vector<std::string> names = Names(KS_JPEG_EXPORTS);
    const std::vector<std::string> crop = Names(KS_CROP_EXPORTS);
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(crop.size(), 4u);
    names.insert(names.end(), crop.begin(), crop.end());
    for (const std::string& n : names)
        EXPECT_NE(dlsym(lib, n.c_str()), nullptr) << n;
    dlclose(lib);
}

}  // namespace
