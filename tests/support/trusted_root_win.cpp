#include "support/trusted_root.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <wincrypt.h>

#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace kavrin::test {

void TrustInCurrentUserRoot(const std::filesystem::path& pemFile) {
  const std::string pem = ReadFile(pemFile);
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    throw std::runtime_error("test certificate unreadable: " + pemFile.string());
  }
  std::string der(size, '\0');
  CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!store)
    throw std::runtime_error("no CurrentUser\\Root store");
  BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                reinterpret_cast<const BYTE*>(der.data()), size,
                                                CERT_STORE_ADD_USE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  if (!added)
    throw std::runtime_error("test certificate not added to CurrentUser\\Root");
}

}  // namespace kavrin::test
