-- Rows of a Kolv installation that belong to no person. Every template,
-- archive row and assignment belongs to a row of fingerid. A journal row of
-- a number that no longer exists is only sound when a later "-" row of that
-- number takes the person off the same terminal again (the "-" rows of a
-- deletion or renumbering, and anything journalled before them); a "+" row
-- after those "-" rows would put a person nobody holds back on a terminal.
-- Each row found is a fault: table, number, what.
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
select 'fingerstatus', j.pid, j.action || ' ' || j.geraet
  from fingerstatus j
 where j.action <> '-' and j.pid not in (select pid from fingerid)
   and not exists (select 1 from fingerstatus off
                    where off.pid = j.pid and off.geraet = j.geraet and off.action = '-' and off.id > j.id)
order by 1, 2, 3;
