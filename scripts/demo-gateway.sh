# Sourced by scripts/run and scripts/screenshot: starts the gateway stand-in
# on a loopback port with the demo account and a few received messages, and
# writes a demo MESSENGER.INI (GBK) that points at it.
#
#   start_demo_gateway BUILD_DIR   sets DEMO_PORT, DEMO_SIM_PID; stops on exit
#   write_demo_settings HOME_DIR   creates or updates HOME_DIR/MESSENGER.INI

DEMO_USER=demo
DEMO_PASSWORD=demo123

stop_demo_gateway() {
  if [ -n "${DEMO_SIM_PID:-}" ] && kill -0 "$DEMO_SIM_PID" 2>/dev/null; then
    kill "$DEMO_SIM_PID" 2>/dev/null || true
    wait "$DEMO_SIM_PID" 2>/dev/null || true
  fi
  [ -n "${DEMO_SIM_DIR:-}" ] && rm -rf "$DEMO_SIM_DIR"
}

demo_admin() { # PATH JSON
  curl -fsS -X POST -H 'Content-Type: application/json' --data "$2" \
    "http://127.0.0.1:$DEMO_PORT$1" >/dev/null
}

start_demo_gateway() {
  local build="$1"
  DEMO_SIM_DIR="$(mktemp -d)"
  "$build/smevo-gateway-sim" --host 127.0.0.1 --port 0 >"$DEMO_SIM_DIR/out" 2>"$DEMO_SIM_DIR/log" &
  DEMO_SIM_PID=$!
  trap stop_demo_gateway EXIT
  DEMO_PORT=""
  for _ in $(seq 1 100); do
    DEMO_PORT="$(sed -n 's/^PORT \([0-9][0-9]*\)$/\1/p' "$DEMO_SIM_DIR/out" | head -n1)"
    [ -n "$DEMO_PORT" ] && break
    kill -0 "$DEMO_SIM_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$DEMO_PORT" ]; then
    echo "the gateway stand-in did not start:" >&2
    cat "$DEMO_SIM_DIR/log" >&2
    exit 1
  fi
  demo_admin /_admin/accounts "{\"user\":\"$DEMO_USER\",\"password\":\"$DEMO_PASSWORD\",\"balance\":2000,\"mms\":50,
    \"max_sms_length\":500,\"unit_sms_length\":70,\"max_user_count\":100,\"separator\":\";\"}"
  demo_admin /_admin/inbound "{\"user\":\"$DEMO_USER\",\"number\":\"13800138000\",\"content\":\"收到，明天上午十点到。\",\"code\":\"1065\"}"
  demo_admin /_admin/inbound "{\"user\":\"$DEMO_USER\",\"number\":\"13912345678\",\"content\":\"请把报价单再发一次，谢谢。\",\"code\":\"1065\"}"
  demo_admin /_admin/inbound "{\"user\":\"$DEMO_USER\",\"number\":\"18988776655\",\"content\":\"TD\",\"code\":\"1065\"}"
  echo "gateway stand-in on http://127.0.0.1:$DEMO_PORT (account $DEMO_USER / $DEMO_PASSWORD)"
}

write_demo_settings() {
  local home="$1" ini="$1/MESSENGER.INI"
  mkdir -p "$home"
  local url="http://127.0.0.1:$DEMO_PORT/service" form="http://127.0.0.1:$DEMO_PORT"
  if [ -f "$ini" ]; then
    # Keys and values are ASCII, so editing the GBK file byte-wise is safe.
    sed -i -e "s#^G_URL=.*#G_URL=$url#" -e "s#^G_FORMURL=.*#G_FORMURL=$form#" "$ini"
  else
    printf '[MESSENGER_URL]\r\nG_URL=%s\r\nG_FORMURL=%s\r\n[MESSENGER_GRQM]\r\nG_GRQM=【Smevo演示】\r\n[USER_INFO]\r\nG_USERNAME=%s\r\nG_PASSWORD=%s\r\nG_ISSAVE=1\r\n' \
      "$url" "$form" "$DEMO_USER" "$DEMO_PASSWORD" | iconv -f UTF-8 -t GBK >"$ini"
  fi
  chmod 600 "$ini"
}

# Gives a new demo home an address book to look at: a few customer groups and
# customers. The store is created by a timed-message scan of smevo-cli (which
# only opens it), then filled with sqlite3; an existing store is left alone.
seed_demo_store() {
  local build="$1" home="$2" db="$2/DATA/MESSENGER.DB"
  [ -f "$db" ] && return 0
  SMEVO_HOME="$home" "$build/smevo-cli" scan >/dev/null
  sqlite3 "$db" <<'SQL'
BEGIN;
INSERT INTO LBGL (LBMC,SJLBDM,ZHXGRQ) VALUES ('重要客户',0,datetime('now','localtime'));
INSERT INTO LBGL (LBMC,SJLBDM,ZHXGRQ) VALUES ('华东区',1,datetime('now','localtime'));
INSERT INTO LBGL (LBMC,SJLBDM,ZHXGRQ) VALUES ('华南区',1,datetime('now','localtime'));
INSERT INTO LBGL (LBMC,SJLBDM,ZHXGRQ) VALUES ('供应商',0,datetime('now','localtime'));
INSERT INTO KHGL (KHXM,SJHM,DZYJ,HYLX,CSRQ,ZHXGRQ) VALUES ('张伟','13800138000','上海华丰贸易',1,'1900-01-01',datetime('now','localtime'));
INSERT INTO KHGL (KHXM,SJHM,DZYJ,HYLX,CSRQ,ZHXGRQ) VALUES ('李娜','13912345678','杭州云帆科技',3,'1900-01-01',datetime('now','localtime'));
INSERT INTO KHGL (KHXM,SJHM,DZYJ,HYLX,CSRQ,ZHXGRQ) VALUES ('王强','18988776655','深圳南山电子',3,'1900-01-01',datetime('now','localtime'));
INSERT INTO KHGL (KHXM,SJHM,DZYJ,HYLX,CSRQ,ZHXGRQ) VALUES ('陈静','15012345678','广州恒达物流',0,'1900-01-01',datetime('now','localtime'));
INSERT INTO KHGL (KHXM,SJHM,DZYJ,HYLX,CSRQ,ZHXGRQ) VALUES ('刘洋','13311112222','',0,'1900-01-01',datetime('now','localtime'));
INSERT INTO KHLB (KHDM,LBDM,ZHXGRQ) VALUES (1,2,datetime('now','localtime'));
INSERT INTO KHLB (KHDM,LBDM,ZHXGRQ) VALUES (2,2,datetime('now','localtime'));
INSERT INTO KHLB (KHDM,LBDM,ZHXGRQ) VALUES (3,3,datetime('now','localtime'));
INSERT INTO KHLB (KHDM,LBDM,ZHXGRQ) VALUES (4,4,datetime('now','localtime'));
COMMIT;
SQL
}
