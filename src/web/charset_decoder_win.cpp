// Page charsets through the system's multi-language component (MLang): the
// charset name is looked up in its MIME charset table, the one the scripting
// stream component reads names from, and the body is converted from that
// table's internet code page.
#include "web/charset_decoder.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <mlang.h>

#include <climits>

#include "text/text_rules.h"
#include "web/com_dispatch.h"

namespace kavrin {
namespace {

// mingw-w64's import libraries lack this interface's id.
constexpr IID kMultiLanguage2Id = {
    0xdccfc164, 0x2b38, 0x11d2, {0xb7, 0xec, 0x00, 0xc0, 0x4f, 0x8f, 0x5d, 0x9a}};

// One reference to the component's IMultiLanguage2, released on destruction.
class MultiLanguage {
 public:
  MultiLanguage() {
    if (FAILED(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER,
                                kMultiLanguage2Id, reinterpret_cast<void**>(&object_)))) {
      object_ = nullptr;
    }
  }
  ~MultiLanguage() {
    if (object_)
      object_->Release();
  }
  MultiLanguage(const MultiLanguage&) = delete;
  MultiLanguage& operator=(const MultiLanguage&) = delete;

  IMultiLanguage2* get() const { return object_; }

 private:
  IMultiLanguage2* object_ = nullptr;
};

// The internet code page of a charset name, or 0 when the table has none.
UINT CodePageOf(IMultiLanguage2& language, std::string_view name) {
  // Names are ASCII; any other byte crosses as a Latin-1 character and names
  // no charset.
  std::u16string wide;
  for (char c : name)
    wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  Variant text{std::u16string_view(wide)};
  if (text.empty())
    return 0;
  MIMECSETINFO info{};
  if (language.GetCharsetInfo(text.get()->bstrVal, &info) != S_OK)
    return 0;
  return info.uiInternetEncoding;
}

}  // namespace

std::optional<std::u16string> DecodeCharset(std::span<const std::uint8_t> body,
                                            std::string_view charsetName) {
  if (charsetName.empty() || charsetName.find('\0') != std::string_view::npos)
    return std::nullopt;
  if (body.size() > static_cast<std::size_t>(INT_MAX))
    return std::nullopt;
  ComApartment apartment;
  MultiLanguage language;
  if (!language.get())
    return std::nullopt;
  // Code page 936 names take the Windows table, as they do everywhere here.
  UINT codePage = SameText(charsetName, "gb2312", true) || SameText(charsetName, "gbk", true)
                      ? 936
                      : CodePageOf(*language.get(), charsetName);
  if (codePage == 0)
    return std::nullopt;
  std::u16string out;
  if (body.empty())
    return out;

  auto* source = reinterpret_cast<CHAR*>(const_cast<std::uint8_t*>(body.data()));
  DWORD mode = 0;
  UINT sourceSize = static_cast<UINT>(body.size());
  UINT needed = 0;
  if (language.get()->ConvertStringToUnicode(&mode, codePage, source, &sourceSize, nullptr,
                                             &needed) != S_OK) {
    return std::nullopt;
  }
  out.resize(needed);
  mode = 0;
  sourceSize = static_cast<UINT>(body.size());
  UINT written = needed;
  if (language.get()->ConvertStringToUnicode(&mode, codePage, source, &sourceSize,
                                             reinterpret_cast<WCHAR*>(out.data()),
                                             &written) != S_OK) {
    return std::nullopt;
  }
  out.resize(written);
  if (!out.empty() && out.front() == u'\xFEFF')
    out.erase(0, 1);
  return out;
}

}  // namespace kavrin
