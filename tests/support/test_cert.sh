# Sourced by the fixture scripts. make_test_certificate DIR NAME writes
# DIR/NAME-cert.pem and DIR/NAME-key.pem: the same certificate test_cert.cpp
# makes for the Linux tests (EC, for localhost and 127.0.0.1, CA:TRUE so it
# is its own trust anchor), named localhost, which is what Wine matches.
make_test_certificate() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$1/$2-key.pem" -out "$1/$2-cert.pem" -days 2 -subj /CN=localhost \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
    -addext basicConstraints=critical,CA:TRUE >/dev/null 2>&1
}
