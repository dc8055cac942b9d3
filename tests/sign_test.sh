#!/usr/bin/env bash
# The signing step signs a copy of Zolva.exe with a throw-away certificate and
# never shows the password.
set -euo pipefail
top=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
password="pw-$RANDOM-$RANDOM"
openssl req -x509 -newkey rsa:2048 -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 -nodes \
  -subj "/CN=Zolva test signing" 2>/dev/null
openssl pkcs12 -export -out "$work/test.pfx" -inkey "$work/key.pem" -in "$work/cert.pem" \
  -passout "pass:$password" 2>/dev/null
cp "$top/dist/Zolva.exe" "$work/Zolva.exe"
output=$(ZOLVA_SIGN_CERT="$work/test.pfx" ZOLVA_SIGN_PASSWORD="$password" "$top/scripts/sign" "$work/Zolva.exe" 2>&1)
if grep -q -- "$password" <<<"$output"; then echo "the password was printed" >&2; exit 1; fi
if grep -rq -- "$password" "$work" --exclude=test.pfx; then echo "the password was written to a file" >&2; exit 1; fi
osslsigncode extract-signature -in "$work/Zolva.exe" -out "$work/sig.der" >/dev/null
openssl pkcs7 -inform DER -in "$work/sig.der" -print_certs -noout | grep -q "Zolva test signing"
echo "signed and verified"
