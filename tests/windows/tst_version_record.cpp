// The version record that app/velistra.rc gives the Windows executable.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Each test reads the version record of the running test executable itself, loaded afresh in SetUp
// before every test.
struct VersionRecord : ::testing::Test {
    std::vector<char> data;

    void SetUp() override
    {
        wchar_t self[MAX_PATH];
        // A null module handle asks for the path of the running executable; a return of 0 means
        // the call failed.
        ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
        const DWORD size = ::GetFileVersionInfoSizeW(self, nullptr);
        ASSERT_GT(size, 0u) << "the executable carries a version record";
        data.resize(size);
        ASSERT_TRUE(::GetFileVersionInfoW(self, 0, size, data.data()));
    }

    std::wstring text(const wchar_t *name)
    {
        void *value = nullptr;
        UINT length = 0;
        // Strings are looked up in the block named for the Italian, Windows-1252 translation that
        // the second test checks.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\041004E4\\") + name;
        // An absent value and a zero-length one both give "(missing)", which the CompanyName check
        // relies on.
        if (!::VerQueryValueW(data.data(), key.c_str(), &value, &length) || length == 0)
            return L"(missing)";
        // For string values length counts wide characters including the terminating null, which
        // the loop strips so comparisons with plain literals succeed.
        std::wstring s(static_cast<const wchar_t *>(value), length);
        while (!s.empty() && s.back() == L'\0')
            s.pop_back();
        return s;
    }
};

}  // namespace

TEST_F(VersionRecord, FileAndProductVersionOneZeroZeroZero)
{
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(VersionRecord, ItalianTextsNameTheProduct)
{
    WORD *translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void **>(&translation), &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0410) << "Italian";
    EXPECT_EQ(translation[1], 1252) << "Windows-1252";

    EXPECT_EQ(text(L"ProductName"), L"VELISTRA");
    EXPECT_EQ(text(L"FileVersion"), L"1.0.0.0");
    EXPECT_EQ(text(L"ProductVersion"), L"1.0.0.0");
    EXPECT_NE(text(L"CompanyName"), L"(missing)");
    EXPECT_EQ(text(L"OriginalFilename"), L"Velistra.exe");
}
