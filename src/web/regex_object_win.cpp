// The regular-expression object over the scripting component
// "VBScript.RegExp", reached by ProgID through IDispatch.
#include "web/regex_object.h"

#include "text/text_rules.h"
#include "text/utf16_text.h"
#include "web/com_dispatch.h"
#include "web/regex_position.h"

namespace kavrin {

// Each holder of a component reference keeps COM initialised on its thread
// until the reference is gone (members are destroyed last to first).
struct RegexObject::Engine {
  ComApartment apartment;
  Dispatch object;  // the component instance; empty when it cannot be made
  bool ignoreCase = true;
};

struct RegexObject::Matches {
  ComApartment apartment;
  Dispatch collection;
};

namespace {

Variant TextValue(const std::string& text) {
  return Variant(std::u16string_view(GbkToU16(text)));
}

std::string ProgramText(const Variant& value) {
  return U16ToGbk(value.Text());
}

std::int32_t Truncated(const Variant& value) {
  return static_cast<std::int32_t>(value.Number());
}

// Item index (from 0) of a collection, passed as a real number.
Dispatch ItemOf(const Dispatch& collection, std::int32_t index) {
  return Dispatch::FromVariant(collection.GetIndexed(L"Item", Variant(static_cast<double>(index))));
}

}  // namespace

bool RegexObject::Search(const std::string& pattern, const std::string& subject, bool caseSensitive,
                         bool multiline, bool global, bool expandQuotes) {
  engine_.reset();
  matches_.reset();

  auto engine = std::make_shared<Engine>();
  engine->object = Dispatch::Create(L"VBScript.RegExp");
  engine->ignoreCase = !caseSensitive;
  const Dispatch& regexp = engine->object;
  regexp.Put(L"IgnoreCase", Variant(engine->ignoreCase));
  regexp.Put(L"Multiline", Variant(multiline));
  // The component has no such property: the write is refused, as intended.
  regexp.Put(L"Singleline", Variant(true));
  regexp.Put(L"Global", Variant(global));
  regexp.Put(L"Pattern", TextValue(expandQuotes ? ReplaceQuoteMarks(pattern) : pattern));
  engine_ = engine;

  subject_ = std::string(subject.c_str());  // a text ends at its first zero byte
  auto matches = std::make_shared<Matches>();
  matches->collection = Dispatch::FromVariant(regexp.Call(L"Execute", {TextValue(subject_)}));
  if (!matches->collection)
    return false;
  matches_ = matches;
  return true;
}

std::string RegexObject::GetPattern() const {
  return engine_ ? ProgramText(engine_->object.Get(L"Pattern")) : std::string();
}

std::string RegexObject::ReplaceMatches(const std::string& replacement) const {
  if (!engine_)
    return {};
  return ProgramText(
      engine_->object.Call(L"Replace", {TextValue(subject_), TextValue(replacement)}));
}

std::int32_t RegexObject::MatchCount() const {
  return matches_ ? Truncated(matches_->collection.Get(L"Count")) : 0;
}

std::string RegexObject::MatchText(std::int32_t n, std::int32_t* position) const {
  Dispatch match = matches_ && n >= 1 ? ItemOf(matches_->collection, n - 1) : Dispatch();
  if (!match) {
    if (position)
      *position = -1;
    return {};
  }
  std::string value = ProgramText(match.Get(L"Value"));
  if (position) {
    auto firstIndex = static_cast<std::size_t>(Truncated(match.Get(L"FirstIndex")));
    *position = MatchByteOffset(subject_, value, firstIndex, engine_->ignoreCase);
  }
  return value;
}

std::string RegexObject::SubMatchText(std::int32_t n, std::int32_t m,
                                      std::int32_t* position) const {
  Dispatch match = matches_ && n >= 1 ? ItemOf(matches_->collection, n - 1) : Dispatch();
  Dispatch groups = Dispatch::FromVariant(match.Get(L"SubMatches"));
  if (!groups || m < 1 || m > Truncated(groups.Get(L"Count"))) {
    if (position)
      *position = -1;
    return {};
  }
  // An unset group is an empty value: the empty text.
  std::string value = ProgramText(groups.GetIndexed(L"Item", Variant(static_cast<double>(m - 1))));
  if (position) {
    auto firstIndex = static_cast<std::size_t>(Truncated(match.Get(L"FirstIndex")));
    *position = MatchByteOffset(subject_, value, firstIndex, engine_->ignoreCase);
  }
  return value;
}

std::int32_t RegexObject::SubMatchCount() const {
  if (!matches_)
    return 0;
  Dispatch first = ItemOf(matches_->collection, 0);
  return Truncated(Dispatch::FromVariant(first.Get(L"SubMatches")).Get(L"Count"));
}

}  // namespace kavrin
