-- Translation database: one row per translated control or message of a window.
-- A row is found by (Tformulaire, Ttype, Tname).
CREATE TABLE IF NOT EXISTS Traductions (
    Tformulaire     TEXT COLLATE NOCASE,
    Ttype           TEXT COLLATE NOCASE,
    Tname           TEXT COLLATE NOCASE,
    Tcaption        TEXT COLLATE NOCASE,
    TtoolTipText    TEXT COLLATE NOCASE,
    tdefcaption     TEXT COLLATE NOCASE,
    tdeftooltiptext TEXT COLLATE NOCASE,
    tcommentaire    TEXT COLLATE NOCASE,
    tDate           TEXT,
    tFlagpassage    BOOLEAN NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS IX_Traductions_Key ON Traductions (Tformulaire, Ttype, Tname);
