# Sourced by scripts/test and scripts/demo: a throwaway PostgreSQL server in a
# folder of its own, reachable only through the unix socket in that folder.
#   pgserver_available              true when the server programs are installed
#   pgserver_start DIR [OPTIONS]    initdb (first time) and start with extra server options; sets PGSERVER_CONNECT;
#                                   the members of role anmeldung_mit_passwort must give a password
#   pgserver_stop DIR               stops it; safe to call when it is not running
#   pgserver_createdb DIR NAME      creates database NAME unless it exists
# The server refuses to run as root, so as root it runs as the postgres user.

pgserver_bindir() {
  local d
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && { echo "$d"; return 0; }
  done
  return 1
}

pgserver_available() { pgserver_bindir >/dev/null; }

pgserver_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

pgserver_start() {
  local dir=$1 extra=${2:-} bin
  bin=$(pgserver_bindir) || return 1
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    pgserver_as_owner "$bin/initdb" -D "$dir/data" -A trust -U kolv -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; return 1; }
    # Above the trust for everyone else: members of anmeldung_mit_passwort
    # sign in with a password, as the tests of the station's own sign-in need.
    pgserver_as_owner sed -i '1i local all +anmeldung_mit_passwort scram-sha-256' "$dir/data/pg_hba.conf"
  fi
  # No TCP port: the socket in DIR is the only way in. fsync off: the data is thrown away.
  pgserver_as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -c listen_addresses= -c fsync=off -c full_page_writes=off -c synchronous_commit=off $extra" start >/dev/null \
    || { cat "$dir/server.log" >&2; return 1; }
  PGSERVER_CONNECT="host=$dir port=5432 dbname=postgres user=kolv"
  if [ -z "$("$bin/psql" -h "$dir" -U kolv -d postgres -Atc "select 1 from pg_roles where rolname = 'anmeldung_mit_passwort'")" ]; then
    "$bin/psql" -h "$dir" -U kolv -d postgres -qc "create role anmeldung_mit_passwort nologin" >/dev/null
  fi
}

pgserver_stop() {
  local dir=$1 bin
  bin=$(pgserver_bindir) || return 0
  [ -f "$dir/data/postmaster.pid" ] || return 0
  pgserver_as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
}

pgserver_version() {
  "$(pgserver_bindir)/postgres" --version | sed 's/^postgres (PostgreSQL) //'
}

# pgserver_createdb DIR NAME: creates database NAME on the running server in
# DIR unless it is there already.
pgserver_createdb() {
  local dir=$1 name=$2 bin
  bin=$(pgserver_bindir) || return 1
  if [ -z "$("$bin/psql" -h "$dir" -U kolv -d postgres -Atc "select 1 from pg_database where datname = '$name'")" ]; then
    "$bin/createdb" -h "$dir" -U kolv "$name"
  fi
}
