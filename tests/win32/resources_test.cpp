// The version resources and manifests the programs are built with, read back from
// the built files the way the system reads them.
#include "check.h"
#include "test_support.h"

#include <vector>

namespace {

// One row of expectations per built program. The file name is wide because it goes into a path,
// while the texts are narrow because versionString returns narrow strings.
struct Expected {
    const wchar_t* file;
    const char* fileDescription;
    const char* internalName;
    // Kept apart from `file` because the two can differ: teko_vpn_testhost.exe has to report
    // teko_vpn.exe here.
    const char* originalFilename;
    // Exact pieces of manifest text, quotes included, each searched for on its own, so their order
    // in the manifest does not matter.
    std::vector<std::string> manifestParts;
    bool hasAppIcon;
};

// Looks one string up in the 040904b0 table of a loaded version block. An absent or zero-length
// entry comes back as "<missing>", which then fails the comparison and shows up as the actual
// value.
std::string versionString(const std::vector<char>& block, const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0)
        return "<missing>";
    // The reported length is in characters and counts the closing null, so "1.5.1+13" has length 9
    // and 8 characters are kept. The value points into the block, hence the copy.
    return tk::narrow(std::wstring(static_cast<const wchar_t*>(value), length - 1));
}

// Returns the manifest bytes, or an empty string when the file or the resource cannot be found, so
// a search for an expected part then fails.
std::string manifestOf(const std::wstring& path) {
    // Mapping the program as data gives access to its resources without running its code.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return std::string();
    std::string text;
    if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        HGLOBAL loaded = LoadResource(module, resource);
        // Resource data has no closing null to rely on, so the size is passed explicitly. The copy
        // has to be made before FreeLibrary, which unmaps the memory it is read from.
        text.assign(static_cast<const char*>(LockResource(loaded)),
                    SizeofResource(module, resource));
    }
    FreeLibrary(module);
    return text;
}

bool hasIcon101(const std::wstring& path) {
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return false;
    // An icon is looked up by its group, the entry that lists its sizes. Only the presence of id
    // 101 is tested, not the picture.
    const bool found = FindResourceW(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON) != nullptr;
    FreeLibrary(module);
    return found;
}

void versionAndManifest() {
    const std::string windows10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}";
    const Expected programs[] = {
        {L"teko_link.exe",
         "Teko VPN link forwarder",
         "teko_link",
         "teko_link.exe",
         {"level=\"asInvoker\"", "uiAccess=\"false\"", windows10},
         false},
        // The host's resources, linked into the test host exactly as into teko_vpn.
        {L"teko_vpn_testhost.exe",
         "Teko VPN",
         "teko_vpn",
         "teko_vpn.exe",
         {"level=\"requireAdministrator\"", "uiAccess=\"false\"", ">PerMonitorV2<", windows10},
         true},
    };
    for (const Expected& program : programs) {
        tk::Context context(tk::narrow(program.file));
        const std::wstring path = tk::programFolder() + program.file;

        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        REQUIRE(size > 0);
        // Must outlive the lookups below: `fixed` and the strings found by versionString point
        // into this buffer.
        std::vector<char> block(size);
        REQUIRE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedLength = 0;
        REQUIRE(
            VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength));
        // Each DWORD packs two 16-bit parts, high word first: 0x00010005 is 1.5 and 0x0001000D is
        // 1.13, together 1.5.1.13. The strings below write the same version as 1.5.1+13, so a
        // version change has to update both forms.
        CHECK_EQ(fixed->dwFileVersionMS, DWORD(0x00010005));
        CHECK_EQ(fixed->dwFileVersionLS, DWORD(0x0001000D));
        CHECK_EQ(fixed->dwProductVersionMS, DWORD(0x00010005));
        CHECK_EQ(fixed->dwProductVersionLS, DWORD(0x0001000D));

        CHECK_EQ(versionString(block, L"FileVersion"), std::string("1.5.1+13"));
        CHECK_EQ(versionString(block, L"ProductVersion"), std::string("1.5.1+13"));
        CHECK_EQ(versionString(block, L"ProductName"), std::string("Teko VPN"));
        CHECK_EQ(versionString(block, L"FileDescription"), std::string(program.fileDescription));
        CHECK_EQ(versionString(block, L"InternalName"), std::string(program.internalName));
        CHECK_EQ(versionString(block, L"OriginalFilename"), std::string(program.originalFilename));

        const std::string manifest = manifestOf(path);
        for (const std::string& part : program.manifestParts) {
            tk::Context manifestContext("manifest has " + part);
            CHECK(manifest.find(part) != std::string::npos);
        }
        // Compared in both directions, so an icon that turns up in teko_link.exe fails as well as
        // one missing from the host.
        CHECK_EQ(hasIcon101(path), program.hasAppIcon);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    return tk::runAll({{"version resource and manifest", versionAndManifest}}, argc, argv);
}
