#!/bin/sh
# Makes the update packages the download tests serve: a test root authority, the media's publisher, another
# publisher and an expired one (EC keys, quick to make), a cabinet of the given folder's files, and that cabinet
# signed by each, unsigned, and signed then altered.
# Further NAME=DIR arguments (absolute folders) each make NAME.cab of that folder, signed by the publisher.
# Usage: make_packages.sh OUT_DIR CONTENT_DIR [NAME=DIR ...] (OUT_DIR must not exist: osslsigncode does not
# overwrite)
set -e
out=$1
content=$2
if [ -e "$out" ]; then
  echo "make_packages.sh: $out exists" >&2
  exit 1
fi
mkdir -p "$out/db"
cd "$out"
openssl ecparam -name prime256v1 -genkey -noout -out root.key
openssl req -x509 -new -key root.key -out root.pem -days 30 -subj "/CN=QV Test Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
: > db/index.txt
echo 1000 > db/serial
cat > ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = db/index.txt
serial = db/serial
new_certs_dir = db
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
[signing]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
CNF
issue() {
  openssl ecparam -name prime256v1 -genkey -noout -out "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$2"
  openssl ca -batch -notext -config ca.cnf -cert root.pem -keyfile root.key -in "$1.csr" -out "$1.pem" \
    -extensions signing -startdate "$3" -enddate "$4" 2>/dev/null
}
now=$(date -u +%Y%m%d%H%M%SZ)
later=$(date -u -d '+30 days' +%Y%m%d%H%M%SZ)
issue publisher "QV Publisher" "$now" "$later"
issue other "Other Publisher" "$now" "$later"
issue expired "QV Publisher" 20200101000000Z 20210101000000Z
openssl x509 -in publisher.pem -outform DER -out Publisher.cer
openssl x509 -in root.pem -outform DER -out Root.cer
(cd "$content" && find . -type f | sed 's|^\./||' | sort | xargs gcab -c -z "$out/unsigned.cab")
for who in publisher other expired; do
  osslsigncode sign -certs "$who.pem" -key "$who.key" -in unsigned.cab -out "$who.cab" >/dev/null
done
# The first compressed block changes after signing.
cp publisher.cab tampered.cab
first=$(od -An -tu4 -j 60 -N 4 tampered.cab | tr -d ' ')
printf 'X' | dd of=tampered.cab bs=1 seek=$((first + 12)) conv=notrunc 2>/dev/null
shift 2
for extra in "$@"; do
  name=${extra%%=*}
  (cd "${extra#*=}" && find . -type f | sed 's|^\./||' | sort | xargs gcab -c -z "$out/$name-unsigned.cab")
  osslsigncode sign -certs publisher.pem -key publisher.key -in "$name-unsigned.cab" -out "$name.cab" >/dev/null
done
