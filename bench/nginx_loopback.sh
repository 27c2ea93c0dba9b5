# Serves a folder over plain http on 127.0.0.1 with nginx, for benchmarks that
# need a real static server beside the launcher. Source it, then:
#   start_loopback_nginx ROOT WORK   # serves ROOT; sets NGINX_BASE and NGINX_PID;
#                                    # requests are logged one a line in WORK/access.log
#   stop_loopback_nginx              # also safe when nothing was started
# nginx comes from Debian's package (apt-get install nginx-light); the
# system's own nginx service is neither needed nor touched.

NGINX_BASE=""
NGINX_PID=""

start_loopback_nginx() {
  local root=$1 work=$2 port="" candidate
  local nginx_bin
  nginx_bin=$(command -v nginx || command -v /usr/sbin/nginx || true)
  [ -n "$nginx_bin" ] || { echo "[bench] nginx is missing: apt-get install nginx-light" >&2; return 1; }
  for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
  done
  [ -n "$port" ] || { echo "[bench] no free port found" >&2; return 1; }
  mkdir -p "$work/nginx-temp"
  # Workers may run as another user: they must be able to read the files.
  chmod 755 "$work"
  cat > "$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log $work/access.log;
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  default_type application/octet-stream;
  types { application/json json; }
  server {
    listen 127.0.0.1:$port;
    root $root;
  }
}
CONF
  "$nginx_bin" -c "$work/nginx.conf" -p "$work" -g "daemon on;" 2>"$work/nginx-start.log" ||
    { cat "$work/nginx-start.log" >&2; return 1; }
  for _ in $(seq 50); do [ -s "$work/nginx.pid" ] && break; sleep 0.1; done
  NGINX_PID=$(cat "$work/nginx.pid")
  NGINX_BASE="http://127.0.0.1:$port"
}

stop_loopback_nginx() {
  if [ -n "$NGINX_PID" ]; then kill "$NGINX_PID" 2>/dev/null || true; fi
  NGINX_PID=""
}
