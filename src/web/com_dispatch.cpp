#include "web/com_dispatch.h"

#include <cstring>
#include <utility>
#include <vector>

namespace kavrin {
namespace {

// The OLE calls take their sources as non-const though they only read them.
VARIANT* Source(const VARIANT& value) {
  return const_cast<VARIANT*>(&value);
}

const wchar_t* Wide(std::u16string_view text) {
  return reinterpret_cast<const wchar_t*>(text.data());
}

}  // namespace

Variant::Variant(bool truth) : Variant() {
  value_.vt = VT_BOOL;
  value_.boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(double number) : Variant() {
  value_.vt = VT_R8;
  value_.dblVal = number;
}

Variant::Variant(std::u16string_view text) : Variant() {
  BSTR copy = SysAllocStringLen(Wide(text), static_cast<UINT>(text.size()));
  if (copy) {
    value_.vt = VT_BSTR;
    value_.bstrVal = copy;
  }
}

Variant::Variant(const Variant& other) : Variant() {
  if (FAILED(VariantCopy(&value_, Source(other.value_))))
    VariantInit(&value_);
}

Variant::Variant(Variant&& other) noexcept : value_(other.value_) {
  VariantInit(&other.value_);
}

Variant& Variant::operator=(Variant other) noexcept {
  std::swap(value_, other.value_);
  return *this;
}

Variant Variant::ByteArray(const unsigned char* bytes, std::size_t count) {
  Variant result;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
  if (!array)
    return result;
  void* data = nullptr;
  if (count > 0 && SUCCEEDED(SafeArrayAccessData(array, &data))) {
    std::memcpy(data, bytes, count);
    SafeArrayUnaccessData(array);
  }
  result.value_.vt = VT_ARRAY | VT_UI1;
  result.value_.parray = array;
  return result;
}

std::u16string Variant::Text() const {
  Variant coerced;
  if (FAILED(VariantChangeType(coerced.get(), Source(value_), 0, VT_BSTR)) ||
      !coerced.value_.bstrVal) {
    return {};
  }
  BSTR text = coerced.value_.bstrVal;
  return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

double Variant::Number() const {
  Variant coerced;
  if (FAILED(VariantChangeType(coerced.get(), Source(value_), 0, VT_R8)))
    return 0;
  return coerced.value_.dblVal;
}

bool Variant::Truth() const {
  Variant coerced;
  if (FAILED(VariantChangeType(coerced.get(), Source(value_), 0, VT_BOOL)))
    return false;
  return coerced.value_.boolVal != VARIANT_FALSE;
}

Dispatch::Dispatch(const Dispatch& other) : object_(other.object_) {
  if (object_)
    object_->AddRef();
}

Dispatch& Dispatch::operator=(Dispatch other) noexcept {
  std::swap(object_, other.object_);
  return *this;
}

void Dispatch::Reset() {
  if (object_)
    object_->Release();
  object_ = nullptr;
}

Dispatch Dispatch::Create(const wchar_t* progId) {
  CLSID id;
  if (FAILED(CLSIDFromProgID(progId, &id)))
    return {};
  IDispatch* object = nullptr;
  if (FAILED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&object)))) {
    return {};
  }
  return Dispatch(object);
}

Dispatch Dispatch::FromVariant(const Variant& value) {
  const VARIANT* v = value.get();
  if (v->vt != VT_DISPATCH || !v->pdispVal)
    return {};
  v->pdispVal->AddRef();
  return Dispatch(v->pdispVal);
}

bool Dispatch::Invoke(const wchar_t* name, WORD flags, DISPPARAMS& parameters,
                      Variant* result) const {
  if (!object_)
    return false;
  DISPID id = 0;
  auto* names = const_cast<LPOLESTR>(name);
  if (FAILED(object_->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id)))
    return false;
  VARIANT out;
  VariantInit(&out);
  HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                               result ? &out : nullptr, nullptr, nullptr);
  if (result) {
    Variant owned;
    *owned.get() = out;  // adopts what the call returned
    *result = SUCCEEDED(hr) ? std::move(owned) : Variant();
  }
  return SUCCEEDED(hr);
}

bool Dispatch::Put(const wchar_t* name, const Variant& value) const {
  Variant argument = value;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS parameters{argument.get(), &named, 1, 1};
  return Invoke(name, DISPATCH_PROPERTYPUT, parameters, nullptr);
}

Variant Dispatch::Get(const wchar_t* name) const {
  DISPPARAMS parameters{nullptr, nullptr, 0, 0};
  Variant result;
  Invoke(name, DISPATCH_PROPERTYGET, parameters, &result);
  return result;
}

Variant Dispatch::Call(const wchar_t* name, std::initializer_list<Variant> arguments,
                       bool* ok) const {
  // IDispatch takes its arguments last first.
  std::vector<VARIANT> reversed;
  for (auto it = arguments.end(); it != arguments.begin();)
    reversed.push_back(*(--it)->get());
  DISPPARAMS parameters{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  Variant result;
  bool done = Invoke(name, DISPATCH_METHOD, parameters, &result);
  if (ok)
    *ok = done;
  return result;
}

Variant Dispatch::GetIndexed(const wchar_t* name, const Variant& index) const {
  VARIANT argument = *index.get();
  DISPPARAMS parameters{&argument, nullptr, 1, 0};
  Variant result;
  Invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, parameters, &result);
  return result;
}

}  // namespace kavrin
