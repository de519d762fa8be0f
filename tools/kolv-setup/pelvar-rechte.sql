-- Rights of the enrolment stations on a Kolv installation's database server.
-- Run as the owner of the Kolv tables, with the installation's schema as the
-- search path, e.g.:  psql "host=kolvdb dbname=kolv user=kolv" -f pelvar-rechte.sql
-- Creates the group roles pelvar_erfassen, pelvar_verwalten, pelvar_auskunft and
-- pelvar_protokoll_kuerzen (when missing) and grants them exactly what the
-- station's actions need. Operators get a login role of their own and are made
-- members:  create role anna login;  grant pelvar_erfassen to anna;
-- Running it again is harmless. kolv-setup DIR --rights does the same.
-- Written by kolv-setup --rights-script; do not edit by hand.

\set ON_ERROR_STOP on
begin;
do $body$ begin if not exists (select 1 from information_schema.columns where table_schema = current_schema() and table_name = 'pelvar_protokoll' and column_name = 'kette') then alter table pelvar_protokoll add column zeit_server varchar(19), add column anmeldung varchar(64), add column adresse varchar(64), add column vorgaenger bigint, add column kette varchar(64); end if; end $body$;
create or replace function pelvar_protokoll_kette() returns trigger language plpgsql security definer set search_path from current as $body$
declare
  prev record;
begin
  perform pg_advisory_xact_lock(1263488086);
  execute format('select id, kette from %I.%I order by id desc limit 1', tg_table_schema, tg_table_name) into prev;
  new.zeit_server := to_char(clock_timestamp() at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS');
  new.anmeldung := left(session_user::text, 64);
  new.adresse := host(inet_client_addr());
  new.vorgaenger := case when prev.kette is null then null else prev.id end;
  new.kette := encode(sha256(convert_to(coalesce(prev.kette, '') || case when new.id::text is null then '-' else octet_length(convert_to(new.id::text, 'UTF8'))::text || ':' || new.id::text end || case when new.vorgaenger::text is null then '-' else octet_length(convert_to(new.vorgaenger::text, 'UTF8'))::text || ':' || new.vorgaenger::text end || case when new.token::text is null then '-' else octet_length(convert_to(new.token::text, 'UTF8'))::text || ':' || new.token::text end || case when new.zeit_lokal::text is null then '-' else octet_length(convert_to(new.zeit_lokal::text, 'UTF8'))::text || ':' || new.zeit_lokal::text end || case when new.zeit_utc::text is null then '-' else octet_length(convert_to(new.zeit_utc::text, 'UTF8'))::text || ':' || new.zeit_utc::text end || case when new.zeit_server::text is null then '-' else octet_length(convert_to(new.zeit_server::text, 'UTF8'))::text || ':' || new.zeit_server::text end || case when new.station::text is null then '-' else octet_length(convert_to(new.station::text, 'UTF8'))::text || ':' || new.station::text end || case when new.konto::text is null then '-' else octet_length(convert_to(new.konto::text, 'UTF8'))::text || ':' || new.konto::text end || case when new.anmeldung::text is null then '-' else octet_length(convert_to(new.anmeldung::text, 'UTF8'))::text || ':' || new.anmeldung::text end || case when new.adresse::text is null then '-' else octet_length(convert_to(new.adresse::text, 'UTF8'))::text || ':' || new.adresse::text end || case when new.aktion::text is null then '-' else octet_length(convert_to(new.aktion::text, 'UTF8'))::text || ':' || new.aktion::text end || case when new.pid::text is null then '-' else octet_length(convert_to(new.pid::text, 'UTF8'))::text || ':' || new.pid::text end || case when new.pid_neu::text is null then '-' else octet_length(convert_to(new.pid_neu::text, 'UTF8'))::text || ':' || new.pid_neu::text end || case when new.finger::text is null then '-' else octet_length(convert_to(new.finger::text, 'UTF8'))::text || ':' || new.finger::text end || case when new.finger_neu::text is null then '-' else octet_length(convert_to(new.finger_neu::text, 'UTF8'))::text || ':' || new.finger_neu::text end || case when new.geraete::text is null then '-' else octet_length(convert_to(new.geraete::text, 'UTF8'))::text || ':' || new.geraete::text end || case when new.details::text is null then '-' else octet_length(convert_to(new.details::text, 'UTF8'))::text || ':' || new.details::text end, 'UTF8')), 'hex');
  return new;
end
$body$;
do $body$ begin if not exists (select 1 from pg_trigger where tgname = 'pelvar_protokoll_kette' and tgrelid = 'pelvar_protokoll'::regclass) then create trigger pelvar_protokoll_kette before insert on pelvar_protokoll for each row execute function pelvar_protokoll_kette(); end if; end $body$;
do $body$ begin if not exists (select 1 from pg_roles where rolname = 'pelvar_erfassen') then create role pelvar_erfassen nologin; end if; end $body$;
do $body$ begin if not exists (select 1 from pg_roles where rolname = 'pelvar_verwalten') then create role pelvar_verwalten nologin; end if; end $body$;
do $body$ begin if not exists (select 1 from pg_roles where rolname = 'pelvar_auskunft') then create role pelvar_auskunft nologin; end if; end $body$;
do $body$ begin if not exists (select 1 from pg_roles where rolname = 'pelvar_protokoll_kuerzen') then create role pelvar_protokoll_kuerzen nologin; end if; end $body$;
do $body$ begin execute format('grant usage on schema %I to public, pelvar_erfassen, pelvar_verwalten, pelvar_auskunft, pelvar_protokoll_kuerzen', current_schema()); end $body$;
revoke all on fingerid from public, pelvar_erfassen, pelvar_verwalten, pelvar_auskunft, pelvar_protokoll_kuerzen;
revoke all on fingerdata from public, pelvar_erfassen, pelvar_verwalten, pelvar_auskunft, pelvar_protokoll_kuerzen;
revoke all on fingerdata_archiv from public, pelvar_erfassen, pelvar_verwalten, pelvar_auskunft, pelvar_protokoll_kuerzen;
revoke all on fingerid_to_geraet from public, pelvar_erfassen, pelvar_verwalten, pelvar_auskunft, pelvar_protokoll_kuerzen;
revoke all on fingerstatus from public, pelvar_erfassen, pelvar_verwalten, pelvar_auskunft, pelvar_protokoll_kuerzen;
revoke all on geraetetree from public, pelvar_erfassen, pelvar_verwalten, pelvar_auskunft, pelvar_protokoll_kuerzen;
revoke all on ini from public, pelvar_erfassen, pelvar_verwalten, pelvar_auskunft, pelvar_protokoll_kuerzen;
revoke all on pelvar_protokoll from public, pelvar_erfassen, pelvar_verwalten, pelvar_auskunft, pelvar_protokoll_kuerzen;
grant select, insert, update (name) on fingerid to pelvar_erfassen;
grant select, insert, delete on fingerdata to pelvar_erfassen;
grant select, insert, delete on fingerdata_archiv to pelvar_erfassen;
grant select, insert on fingerid_to_geraet to pelvar_erfassen;
grant select, insert on fingerstatus to pelvar_erfassen;
grant select on geraetetree to pelvar_erfassen;
grant select on ini to pelvar_erfassen;
grant insert on pelvar_protokoll to pelvar_erfassen;
grant select, insert, update, delete on fingerid to pelvar_verwalten;
grant select, insert, update, delete on fingerdata to pelvar_verwalten;
grant select, insert, update, delete on fingerdata_archiv to pelvar_verwalten;
grant select, insert, update, delete on fingerid_to_geraet to pelvar_verwalten;
grant select, insert, update, delete on fingerstatus to pelvar_verwalten;
grant select on geraetetree to pelvar_verwalten;
grant select, insert, update, delete on ini to pelvar_verwalten;
grant insert on pelvar_protokoll to pelvar_verwalten;
grant select on fingerid to pelvar_auskunft;
grant select on fingerdata to pelvar_auskunft;
grant select on fingerdata_archiv to pelvar_auskunft;
grant select on fingerid_to_geraet to pelvar_auskunft;
grant select on fingerstatus to pelvar_auskunft;
grant select on geraetetree to pelvar_auskunft;
grant select on ini to pelvar_auskunft;
grant select on pelvar_protokoll to pelvar_auskunft;
do $body$ begin execute format('grant usage on sequence %s to pelvar_erfassen, pelvar_verwalten', pg_get_serial_sequence('pelvar_protokoll', 'id')); end $body$;
create or replace function pelvar_protokoll_kuerzen(bis bigint) returns bigint language plpgsql security definer set search_path from current as $body$
declare
  n bigint; first_id bigint; last_id bigint; von text; bis_zeit text; anchor text;
begin
  perform pg_advisory_xact_lock(1263488086);
  select count(*), min(id), max(id), min(zeit_utc), max(zeit_utc) into n, first_id, last_id, von, bis_zeit from pelvar_protokoll where id <= bis;
  if n = 0 then return 0; end if;
  select kette into anchor from pelvar_protokoll where id = last_id;
  delete from pelvar_protokoll where id <= bis;
  insert into pelvar_protokoll (token, zeit_lokal, zeit_utc, station, konto, aktion, details) values (floor(random() * 4611686018427387903)::bigint, to_char(now(), 'YYYY-MM-DD HH24:MI:SS'), to_char(now() at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS'), 'Datenbankserver', left(session_user::text, 64), 'trail_shortened', format('Entfernt: %s Einträge, Nr. %s bis %s (UTC %s bis %s); Kettenwert von Nr. %s: %s', n, first_id, last_id, von, bis_zeit, last_id, coalesce(anchor, '-')));
  return n;
end
$body$;
revoke all on function pelvar_protokoll_kuerzen(bigint) from public;
grant execute on function pelvar_protokoll_kuerzen(bigint) to pelvar_protokoll_kuerzen;
commit;
