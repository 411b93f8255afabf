// The code-page converter on ICU, the Linux twin of code_page_win.cpp.
//
// Code page 936 is ICU's "windows-936-2000" table: it is the Windows table
// byte for byte (0x80 is the euro sign, 0xFF the private-use U+F8F5), which
// the texts of the program and of the download engine expect.
#include "text/code_page_converter.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "text/code_page.h"

namespace kavrin {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// ICU name of a Windows code page number. Pages other than 936 and 65001
// (no caller uses one) go by ICU's "windows-N" aliases; a page ICU lacks
// gives empty results.
std::string IcuName(int codePage) {
  switch (codePage) {
    case 0:  // no system code page here: every program text is in 936
    case kCodePageGbk:
      return "windows-936-2000";
    case kCodePageUtf8:
      return "UTF-8";
    default:
      return "windows-" + std::to_string(codePage);
  }
}

ConverterPtr OpenConverter(int codePage) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(IcuName(codePage).c_str(), &status));
  if (U_FAILURE(status))
    return nullptr;
  if (codePage != kCodePageUtf8) {
    // Windows writes '?' for a character the code page lacks. UTF-8 keeps
    // ICU's U+FFFD for lone surrogates, as Windows does.
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
  }
  return converter;
}

// One converter per code page and thread: opening is cheap but not free, and
// a converter must not be shared between threads.
UConverter* Converter(int codePage) {
  thread_local std::unordered_map<int, ConverterPtr> cache;
  auto found = cache.find(codePage);
  if (found == cache.end())
    found = cache.emplace(codePage, OpenConverter(codePage)).first;
  if (found->second)
    ucnv_reset(found->second.get());
  return found->second.get();
}

// An ICU conversion into a buffer that grows until the result fits;
// nothing when ICU fails.
template <typename Out, typename Convert>
std::optional<Out> ConvertGrowing(std::size_t guess, Convert convert) {
  Out out(guess, typename Out::value_type{});
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = convert(out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, typename Out::value_type{});
      continue;
    }
    if (U_FAILURE(status))
      return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
}

// Decodes all bytes; invalid sequences become U+FFFD (ICU's substitution).
std::u16string Decode(UConverter* converter, std::string_view text) {
  return ConvertGrowing<std::u16string>(text.size() + 1,
                                        [&](char16_t* units, int32_t capacity, UErrorCode* status) {
                                          return ucnv_toUChars(
                                              converter, units, capacity, text.data(),
                                              static_cast<int32_t>(text.size()), status);
                                        })
      .value_or(std::u16string());
}

// Encodes all units; unmappable characters become the converter's
// substitution, or, with a stopping callback, set *failed and give "".
std::string Encode(UConverter* converter, std::u16string_view units, bool* failed = nullptr) {
  std::optional<std::string> out = ConvertGrowing<std::string>(
      units.size() * 3 + 1, [&](char* bytes, int32_t capacity, UErrorCode* status) {
        return ucnv_fromUChars(converter, bytes, capacity, units.data(),
                               static_cast<int32_t>(units.size()), status);
      });
  if (!out && failed)
    *failed = true;
  return out.value_or(std::string());
}

// True when every character of `units` has a mapping in code page 936.
bool MapsToGbk(std::u16string_view units) {
  ConverterPtr strict = OpenConverter(kCodePageGbk);
  if (!strict)
    return false;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(strict.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  bool unmappable = false;
  Encode(strict.get(), units, &unmappable);
  return !unmappable;
}

// Replaces each base character followed by combining marks with its
// precomposed form where code page 936 has that form. Only such sequences are
// touched: a whole-text NFC would also rewrite singletons such as the CJK
// compatibility ideographs (U+F92C and kin), which 936 maps as they are.
std::u16string ComposeMarks(const std::u16string& units) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status))
    return units;
  const icu::UnicodeString text(false, units.data(), static_cast<int32_t>(units.size()));
  const int32_t length = text.length();
  std::u16string out;
  out.reserve(units.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t end = text.moveIndex32(begin, 1);
    while (end < length && !nfc->hasBoundaryBefore(text.char32At(end))) {
      end = text.moveIndex32(end, 1);
    }
    const std::u16string_view segment(units.data() + begin, static_cast<std::size_t>(end - begin));
    bool kept = true;
    if (text.moveIndex32(begin, 1) != end) {
      icu::UnicodeString composed;
      status = U_ZERO_ERROR;
      nfc->normalize(text.tempSubStringBetween(begin, end), composed, status);
      const std::u16string_view view(composed.getBuffer(),
                                     static_cast<std::size_t>(composed.length()));
      if (U_SUCCESS(status) && view != segment && MapsToGbk(view)) {
        out.append(view);
        kept = false;
      }
    }
    if (kept)
      out.append(segment);
    begin = end;
  }
  return out;
}

}  // namespace

// An unknown page gives nothing.
std::u16string DecodeCodePage(std::string_view bytes, int codePage) {
  UConverter* converter = Converter(codePage);
  return converter ? Decode(converter, bytes) : std::u16string();
}

std::string EncodeCodePage(std::u16string_view units, int codePage, bool composeMarks) {
  UConverter* converter = Converter(codePage);
  if (!converter)
    return {};
  return composeMarks ? Encode(converter, ComposeMarks(std::u16string(units)))
                      : Encode(converter, units);
}

}  // namespace kavrin
