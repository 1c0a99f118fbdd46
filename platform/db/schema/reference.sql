-- Outside product reference database (read only for the station).
CREATE TABLE IF NOT EXISTS produittramelix (
    [cip ocp]       TEXT COLLATE NOCASE,
    [libelle ocp]   TEXT COLLATE NOCASE,
    [Largeur ocp]   TEXT COLLATE NOCASE,
    [Longueur ocp]  TEXT COLLATE NOCASE,
    [Hauteur ocp]   TEXT COLLATE NOCASE,
    [poids ocp]     TEXT COLLATE NOCASE,
    CodePays        TEXT COLLATE NOCASE,
    Cip2            TEXT COLLATE NOCASE,
    CodeAppel2      TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS IX_produittramelix_Cip ON produittramelix ([cip ocp]);
