# The internet functions make their transfers with libcurl, loaded at the first session: a process that makes
# no transfer never maps it and the TLS, Kerberos, LDAP and SSH libraries it brings.
qv_load_on_first_use(libcurl src/inet/session.cpp QV_CURL_SONAME libcurl.so.4)
# Its file-local handle names are short and common: compiled on its own.
qv_no_unity(src/inet/session.cpp)
