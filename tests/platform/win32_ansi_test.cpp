// The ANSI face of the Win32 subset: the system code page is UTF-8, and GetModuleFileNameA copies
// a module's path by the Win32 truncation rules without cutting a character in two.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/win32/module.h"
#include "platform/win32/utf8.h"

namespace {

namespace fs = std::filesystem;

// Asking with a length of -1 makes both conversions count the terminator in their answers. "Ä" is
// two UTF-8 bytes but one UTF-16 unit, so the wide count is 18 while the way back answers
// sizeof(text), the byte count with its terminator. A call naming code page 1252 answers 0.
TEST(Win32Ansi, TheSystemCodePageIsUtf8) {
    const char text[] = "C:\\Orvex\\Äpfel.ax";
    char16_t wide[32] = {};
    const int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 32);
    EXPECT_EQ(chars, 18) << "17 characters and the terminator";
    EXPECT_EQ(std::u16string(wide), u"C:\\Orvex\\Äpfel.ax");
    char back[32] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 32, nullptr, nullptr), int(sizeof(text)));
    EXPECT_STREQ(back, text);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, text, -1, wide, 32), 0) << "no other code page is known";
}

// A copy of the test server loaded from a folder whose name is not ASCII.
class LoadedCopy {
public:
    LoadedCopy() {
        // The process id gives each test process its own folder. "Müll" puts a two-byte UTF-8
        // character into every path below it.
        folder_ = fs::temp_directory_path() / ("zeldcam-ansi-" + std::to_string(getpid())) / "Müll";
        fs::create_directories(folder_);
        path_ = (folder_ / "libserver.so").string();
        fs::copy_file(TEST_COM_SERVER_PATH, path_, fs::copy_options::overwrite_existing);
        library_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~LoadedCopy() {
        if (library_)
            dlclose(library_);
        // Removing the parent also removes the per-process folder, not only "Müll".
        fs::remove_all(folder_.parent_path());
    }
    HMODULE Module() const {
        // The address of a symbol exported by the loaded copy is handed to ModuleFromAddress to
        // get its module handle. The answer is nullptr when dlopen failed.
        return library_ ? ModuleFromAddress(dlsym(library_, "DllGetClassObject")) : nullptr;
    }
    const std::string& Path() const { return path_; }

private:
    fs::path folder_;
    std::string path_;
    void* library_ = nullptr;
};

TEST(Win32Ansi, ModuleFileNamesAreTruncatedByTheWin32Rules) {
    LoadedCopy copy;
    const HMODULE module = copy.Module();
    ASSERT_NE(module, nullptr);
    const std::string& path = copy.Path();
    const size_t umlaut = path.find("ü"); // two bytes in UTF-8
    ASSERT_NE(umlaut, std::string::npos);

    // GetModuleFileNameA with capacity n copies at most n-1 bytes plus a terminator. It answers n
    // when it truncates and the length when the whole path fits. With n = umlaut+2, n-1 bytes
    // would end after the first byte of "ü", so the copy backs off to umlaut bytes. With n =
    // umlaut+3, both bytes of "ü" fit.
    struct Case {
        const char* what;
        size_t capacity;
        DWORD answer;
        std::string copied;
    } cases[] = {
        {"room for the terminator", path.size() + 1, DWORD(path.size()), path},
        {"one short: truncated and terminated", path.size(), DWORD(path.size()),
         path.substr(0, path.size() - 1)},
        {"cut inside a character", umlaut + 2, DWORD(umlaut + 2), path.substr(0, umlaut)},
        {"cut after it", umlaut + 3, DWORD(umlaut + 3), path.substr(0, umlaut + 2)},
        {"only the terminator", 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer is longer than any capacity in the table, and its 'x' filler shows where the
        // terminator was written.
        std::string buffer(path.size() + 8, 'x');
        EXPECT_EQ(GetModuleFileNameA(module, buffer.data(), DWORD(c.capacity)), c.answer);
        EXPECT_EQ(std::string(buffer.c_str()), c.copied);
    }
    char buffer[4];
    // A capacity of 0 copies nothing and answers 0. So does a null module handle.
    EXPECT_EQ(GetModuleFileNameA(module, buffer, 0), 0u);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 4), 0u);

    char16_t wide[512] = {};
    // The wide answer counts UTF-16 units, so it is compared with the converted path's length
    // rather than path.size().
    ASSERT_EQ(GetModuleFileNameW(module, wide, 512), DWORD(Utf8ToUtf16(path).size()));
    EXPECT_EQ(Utf16ToUtf8(wide), path) << "the wide and the ANSI names agree";
}

} // namespace
