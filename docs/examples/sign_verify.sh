#!/bin/sh
# Signs a digest with a SoftSeal seal and verifies the signature, with curl.
#
#   KXOES_SERVER=127.0.0.1:9000 PIN_FILE=build/demo-seal-pin.txt SEAL_ID=demo \
#       sh docs/examples/sign_verify.sh
set -eu
server=${KXOES_SERVER:-127.0.0.1:9000}
pin_file=${PIN_FILE:-build/demo-seal-pin.txt}
seal_id=${SEAL_ID:-demo}

# call METHOD: sends the struct members read from standard input, prints the reply.
call() {
  { printf '<?xml version="1.0"?><methodCall><methodName>%s</methodName>' "$1"
    printf '<params><param><value><struct>'
    cat
    printf '</struct></value></param></params></methodCall>'
  } | curl -sS --fail -H 'Content-Type: text/xml' --data-binary @- "http://$server/RPC2"
}
# text NAME VALUE, bytes NAME BASE64: one struct member of that kind.
text() {
  printf '<member><name>%s</name><value><string>%s</string></value></member>' "$1" \
    "$(printf '%s' "$2" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g')"
}
bytes() { printf '<member><name>%s</name><value><base64>%s</base64></value></member>' "$1" "$2"; }
# field NAME REPLY: the value of the reply's member NAME.
field() { printf '%s' "$2" | tr -d '\n' | sed -n "s|.*<name>$1</name><value><[a-z0-9]*>\([^<]*\)<.*|\1|p"; }
# check METHOD REPLY: stops the script unless the reply's StatusCode is a success.
check() {
  case $(field StatusCode "$2") in
    0|1|512) ;;
    *) echo "$1: $(field StatusCode "$2") $(field StatusMsg "$2")" >&2; exit 1 ;;
  esac
}

call GetOESPlugins </dev/null >/dev/null        # the first listing loads the providers
reply=$(text OESName SoftSeal | call OpenSession)
session=$(field Session "$reply")               # text; sent back as text
session_members() { text OESName SoftSeal; text Session "$session"; }

reply=$({ session_members; text PassWord "$(head -n 1 "$pin_file")"; } | call Login)
check Login "$reply"

digest=$(printf 'I agree.\n' | openssl dgst -sha256 -binary | base64)
reply=$({ session_members; bytes SealID "$(printf '%s' "$seal_id" | base64)"
          bytes DigestData "$digest"; } | call Sign)
check Sign "$reply"
signature=$(field SignatureValue "$reply")

reply=$({ session_members; bytes DigestData "$digest"
          bytes SignatureValue "$signature"; } | call Verify)
check Verify "$reply"
echo "signature verified"

session_members | call Logout >/dev/null
session_members | call CloseSession >/dev/null
