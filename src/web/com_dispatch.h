// Late binding to scriptable COM components (Windows only): a component made
// by ProgID, its properties written and read and its methods called by name
// through IDispatch. Every failure is silent and yields the empty value of
// its kind (an empty object, VT_EMPTY), so a chain of calls ends empty when
// any link fails. RAII for the apartment, references and variants.
#pragma once

#include <windows.h>
// After windows.h, whose types it needs.
#include <oleauto.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace kavrin {

// CoInitialize on construction, CoUninitialize on destruction, on the calling
// thread; the result of CoInitialize is not looked at, as each one is
// balanced by one uninitialisation whatever it said.
class ComApartment {
 public:
  ComApartment() { static_cast<void>(CoInitialize(nullptr)); }
  ~ComApartment() { CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

// An owned VARIANT, cleared on destruction.
class Variant {
 public:
  Variant() { VariantInit(&value_); }
  explicit Variant(bool truth);
  explicit Variant(double number);
  explicit Variant(std::u16string_view text);  // a BSTR
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant other) noexcept;
  ~Variant() { VariantClear(&value_); }

  // A byte array (VT_ARRAY | VT_UI1) of the given bytes.
  static Variant ByteArray(const unsigned char* bytes, std::size_t count);

  bool empty() const { return value_.vt == VT_EMPTY; }
  VARIANT* get() { return &value_; }
  const VARIANT* get() const { return &value_; }

  // Coerced as the component's scripting language would; empty or 0 when
  // the value cannot be coerced.
  std::u16string Text() const;
  double Number() const;
  bool Truth() const;

 private:
  VARIANT value_;
};

// One reference to a component's IDispatch, or none.
class Dispatch {
 public:
  Dispatch() = default;
  explicit Dispatch(IDispatch* adopted) : object_(adopted) {}
  Dispatch(const Dispatch& other);
  Dispatch(Dispatch&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  Dispatch& operator=(Dispatch other) noexcept;
  ~Dispatch() { Reset(); }

  // A new instance of the in-process component registered under progId;
  // empty when it cannot be made.
  static Dispatch Create(const wchar_t* progId);
  // The object a variant holds (VT_DISPATCH), with a reference of its own.
  static Dispatch FromVariant(const Variant& value);

  explicit operator bool() const { return object_ != nullptr; }
  void Reset();

  // false when there is no object or the component refused the write.
  bool Put(const wchar_t* name, const Variant& value) const;
  // VT_EMPTY on any failure.
  Variant Get(const wchar_t* name) const;
  // Arguments in their natural order; VT_EMPTY on any failure. ok, when
  // given, tells a failed call from one that returned nothing.
  Variant Call(const wchar_t* name, std::initializer_list<Variant> arguments = {},
               bool* ok = nullptr) const;
  // A property that takes an index, as collections' "Item" does.
  Variant GetIndexed(const wchar_t* name, const Variant& index) const;

 private:
  bool Invoke(const wchar_t* name, WORD flags, DISPPARAMS& parameters, Variant* result) const;

  IDispatch* object_ = nullptr;
};

}  // namespace kavrin
