-- Rows of a Kolv installation that belong to no person. Every template,
-- archive row, assignment and journal row belongs to a row of fingerid,
-- except the "-" rows that take a deleted or renumbered number off the
-- terminals; so a "+" row of a number after its "-" rows counts only while
-- the number exists again. Each row found is a fault: table, number, what.
-- Portable: scripts/check-orphans runs it with sqlite3 or psql, and the
-- tests of several stations run it after every case.
select 'Fingerdata' as tabelle, PID as pid, cast(FID as varchar(20)) as was
  from Fingerdata where PID not in (select pid from fingerid)
union all
select 'Fingerdata_archiv', PID, cast(FID as varchar(20)) || '/' || cast(Scannumber as varchar(20))
  from Fingerdata_archiv where PID not in (select pid from fingerid)
union all
select 'fingerid_to_geraet', pid, geraet
  from fingerid_to_geraet where pid not in (select pid from fingerid)
union all
select 'fingerstatus', pid, action || ' ' || geraet
  from fingerstatus where action <> '-' and pid not in (select pid from fingerid)
order by 1, 2, 3;
