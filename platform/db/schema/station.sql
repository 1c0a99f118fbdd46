-- Station database ("basefic"): the station's own ULX_ tables and the tables it shares
-- with the sibling programs, which normally create them at installation.
-- Text compares without regard to case, as the original engine did; counters are never
-- reused (a deleted maximum must not come back: Max(index) counts every box ever entered).
-- Dates are local-time text: 'YYYY-MM-DD HH:MM:SS', date-only 'YYYY-MM-DD', time-only 'HH:MM:SS'.
-- Booleans are 0 / 1.

CREATE TABLE IF NOT EXISTS ULX_ListeProduits (
    "index"         INTEGER PRIMARY KEY AUTOINCREMENT,
    Cip             TEXT COLLATE NOCASE,
    Libelle         TEXT COLLATE NOCASE,
    Largeur         INTEGER,
    Longueur        INTEGER,
    Hauteur         INTEGER,
    ComplInfo       TEXT COLLATE NOCASE,
    SNcode          TEXT COLLATE NOCASE,
    LotCode         TEXT COLLATE NOCASE,
    prixV           REAL,
    DatePeremption  TEXT,
    DateInsertion   TEXT,
    CodeChargeur    INTEGER,
    Zone            TEXT COLLATE NOCASE,
    Lieu            TEXT COLLATE NOCASE,
    histodepl       TEXT COLLATE NOCASE,
    PosX            INTEGER,
    PosZ            INTEGER,
    Face            INTEGER,
    PosY            INTEGER,
    DateModif       TEXT,
    usermodif       TEXT COLLATE NOCASE,
    NumBL           TEXT COLLATE NOCASE,
    TypeLivraison   TEXT COLLATE NOCASE,
    FgAutomate      BOOLEAN NOT NULL DEFAULT 0,
    ordreGET        INTEGER DEFAULT 0,
    RangFacade      INTEGER
);
CREATE INDEX IF NOT EXISTS IX_ListeProduits_Station ON ULX_ListeProduits (CodeChargeur, Zone, Cip);
CREATE INDEX IF NOT EXISTS IX_ListeProduits_Place ON ULX_ListeProduits (Lieu, PosX, PosY);
CREATE INDEX IF NOT EXISTS IX_ListeProduits_Cip ON ULX_ListeProduits (Cip, CodeChargeur);

CREATE TABLE IF NOT EXISTS ULX_ListeErreurs (
    ID_erreur       INTEGER PRIMARY KEY AUTOINCREMENT,
    indexBoite      INTEGER,
    CodeChargeur    INTEGER,
    DateErreur      TEXT,
    Cip             TEXT COLLATE NOCASE,
    Lieu            TEXT COLLATE NOCASE,
    PosX            INTEGER,
    Fonction        TEXT COLLATE NOCASE,
    Msg             TEXT COLLATE NOCASE,
    CodeErreur      INTEGER,
    lue             BOOLEAN NOT NULL DEFAULT 0,
    VersionGrevon   TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS IX_ListeErreurs_Station ON ULX_ListeErreurs (CodeChargeur, lue, Lieu);
CREATE INDEX IF NOT EXISTS IX_ListeErreurs_Date ON ULX_ListeErreurs (DateErreur);

CREATE TABLE IF NOT EXISTS ULX_ParamChargeurs (
    CodeChargeur    INTEGER NOT NULL,
    Categorie       TEXT COLLATE NOCASE,
    CodeVariable    TEXT COLLATE NOCASE NOT NULL,
    Valeur          TEXT COLLATE NOCASE,
    ValeurDef       TEXT COLLATE NOCASE,
    Commentaire     TEXT COLLATE NOCASE,
    DateModif       TEXT,
    usermodif       TEXT COLLATE NOCASE,
    PRIMARY KEY (CodeChargeur, CodeVariable)
);

-- The station's own record of the boxes a gripper command is about to move (one row per box),
-- written before the command is sent and deleted in the transaction that writes its outcome.
-- A row left behind names a move the station did not see end (killed, no answer, the base
-- lost): it is settled from what the gripper then holds. The sibling programs never read it.
-- Mouvement numbers the command (its boxes' rows share it); Commande is GET, PUTA, PUTE or
-- EMPTY; Longueur is the box's, compared with what the gripper measures. The place (Zone to
-- PosY) is where a put leaves the box, where a GET took it from, the exit or bin of an EMPTY;
-- histodepl is the history a put gives the row, Supprime a put where the station keeps no
-- rows, nPosAuto the machine chute's stock row. An EMPTY at an exit names the order line it
-- serves (IndexDetail), the exit and the column the boxes came from. Envoi tells whether the
-- command left: 0 not yet handed to the gripper program, 1 being handed (it may have left), 2
-- handed, 3 answered with its end unknown (a step's time-out code); null on a row written by a
-- program that did not tell. StatusTardif is the status of the command's answer that came after
-- the station gave it up (read later, before another command), kept until the move is settled.
CREATE TABLE IF NOT EXISTS ULX_MouvementsEnCours (
    ID_mouvement    INTEGER PRIMARY KEY AUTOINCREMENT,
    CodeChargeur    INTEGER NOT NULL,
    Mouvement       INTEGER NOT NULL,
    Commande        TEXT COLLATE NOCASE,
    DateMouvement   TEXT,
    indexBoite      INTEGER,
    Longueur        INTEGER,
    Zone            TEXT COLLATE NOCASE,
    Lieu            TEXT COLLATE NOCASE,
    Face            INTEGER,
    PosX            INTEGER,
    PosZ            INTEGER,
    PosY            INTEGER,
    histodepl       TEXT COLLATE NOCASE,
    Supprime        BOOLEAN NOT NULL DEFAULT 0,
    nPosAuto        INTEGER,
    IndexDetail     INTEGER,
    Sortie          TEXT COLLATE NOCASE,
    Colonne         TEXT COLLATE NOCASE,
    LongueurVue     INTEGER,
    IssueVidage     TEXT COLLATE NOCASE,
    Envoi           INTEGER,
    StatusTardif    INTEGER
);
CREATE INDEX IF NOT EXISTS IX_MouvementsEnCours_Station ON ULX_MouvementsEnCours (CodeChargeur, Mouvement);

CREATE TABLE IF NOT EXISTS ParamInitBRECOM (
    Categorie       TEXT COLLATE NOCASE,
    CodeVariable    TEXT COLLATE NOCASE,
    Valeur          TEXT COLLATE NOCASE,
    Commentaire     TEXT COLLATE NOCASE,
    DateModif       TEXT,
    utilmodif       TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS IX_ParamInitBRECOM_Code ON ParamInitBRECOM (CodeVariable);

CREATE TABLE IF NOT EXISTS ULX_DescMeubles (
    NomMeuble       TEXT COLLATE NOCASE PRIMARY KEY,
    typeMeuble      TEXT COLLATE NOCASE,
    Xhautg          INTEGER,
    Zhautg          INTEGER,
    Xhautd          INTEGER,
    Zhautd          INTEGER,
    Xbasg           INTEGER,
    Zbasg           INTEGER,
    Xbasd           INTEGER,
    Zbasd           INTEGER,
    profondeur      INTEGER,
    Face            INTEGER,
    CodeChargeur    INTEGER,
    numpremierplateautrouve INTEGER,
    DateModif       TEXT,
    usermodif       TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS IX_DescMeubles_Station ON ULX_DescMeubles (CodeChargeur);

CREATE TABLE IF NOT EXISTS ULX_DescPlateaux (
    CodePlateau     TEXT COLLATE NOCASE PRIMARY KEY,
    posXgauche      INTEGER DEFAULT 0,
    posZgauche      INTEGER DEFAULT 0,
    posXdroit       INTEGER DEFAULT 0,
    posZdroit       INTEGER DEFAULT 0,
    HauteurUtile    INTEGER DEFAULT 0,
    OrdrePlateau    INTEGER,
    PrioriteNonBrelith INTEGER DEFAULT 0,
    TypeEtagere     TEXT COLLATE NOCASE,
    DateModif       TEXT,
    usermodif       TEXT COLLATE NOCASE,
    CodeCarteLeds   TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS ULX_DescGoulottes (
    CodeGoulotte    TEXT COLLATE NOCASE PRIMARY KEY,
    PosX            INTEGER DEFAULT 0,
    PosZ            INTEGER DEFAULT 0,
    Largeur         INTEGER DEFAULT 0,
    Hauteur         INTEGER DEFAULT 0,
    DateModif       TEXT,
    usermodif       TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS ULX_MemoDetect (
    familleObjet    TEXT COLLATE NOCASE,
    PosX            INTEGER,
    PosZ            INTEGER,
    dateheure       TEXT
);
CREATE INDEX IF NOT EXISTS IX_MemoDetect_Famille ON ULX_MemoDetect (familleObjet);

CREATE TABLE IF NOT EXISTS PRODUITS (
    CIP             TEXT COLLATE NOCASE PRIMARY KEY,
    LIBELLE         TEXT COLLATE NOCASE,
    CodePays        TEXT COLLATE NOCASE,
    Cip2            TEXT COLLATE NOCASE,
    CodeAppel2      TEXT COLLATE NOCASE,
    LargBoite       INTEGER,
    LongBoite       INTEGER,
    HautBoite       INTEGER,
    PoidsBoite      INTEGER,
    aCharger        BOOLEAN NOT NULL DEFAULT 0,
    PRESENT         BOOLEAN NOT NULL DEFAULT 0,
    QmaxEtagereULMIX INTEGER DEFAULT -1,
    ModeModif       TEXT COLLATE NOCASE,
    DateCreation    TEXT,
    DateModif       TEXT,
    heureModif      TEXT,
    autopt          BOOLEAN NOT NULL DEFAULT 0,
    OrdreAutoMultigoulotte BOOLEAN NOT NULL DEFAULT 0,
    utiliseIR       BOOLEAN NOT NULL DEFAULT 0,
    FiltreReassort  TEXT COLLATE NOCASE,
    Commentaire     TEXT COLLATE NOCASE,
    sensibiliteIR   INTEGER,
    NbEssaiMax      INTEGER,
    Mode            TEXT COLLATE NOCASE,
    indexRot        INTEGER,
    FiltreInventaire TEXT COLLATE NOCASE,
    nligVreappro    INTEGER DEFAULT 0,
    DateControlMesureBoite TEXT,
    ErreurControlMesureBoite TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS IX_PRODUITS_CodeAppel2 ON PRODUITS (CodeAppel2);

CREATE TABLE IF NOT EXISTS posauto (
    nPosAuto        INTEGER PRIMARY KEY AUTOINCREMENT,
    CIP             TEXT COLLATE NOCASE,
    Meuble          TEXT COLLATE NOCASE,
    Rail            INTEGER,
    Colonne         INTEGER,
    ORDRE           INTEGER,
    Stock           INTEGER,
    StockMini       INTEGER,
    StockMaxi       INTEGER,
    DateInventaire  TEXT,
    MsgInv          TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS IX_posauto_CIP ON posauto (CIP);

CREATE TABLE IF NOT EXISTS [base MEUBLES] (
    MEUBLE          TEXT COLLATE NOCASE PRIMARY KEY,
    LongGoulotteMeuble INTEGER,
    TypeMeuble      TEXT COLLATE NOCASE,
    [libelle meuble] TEXT COLLATE NOCASE,
    ClasseProduit   TEXT COLLATE NOCASE,
    utilmodif       TEXT COLLATE NOCASE,
    DateModif       TEXT
);

CREATE TABLE IF NOT EXISTS [base SORTIES] (
    Sortie          TEXT COLLATE NOCASE,
    [vol-maxi1boite] INTEGER,
    sortieSiExclusion TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS JNLVENTE (
    VnVente         INTEGER,
    Vcip            TEXT COLLATE NOCASE,
    Vdate           TEXT,
    VQserv          INTEGER,
    Vposit          TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS IX_JNLVENTE_Cip ON JNLVENTE (Vcip);
CREATE INDEX IF NOT EXISTS IX_JNLVENTE_Posit ON JNLVENTE (Vposit, Vdate);

CREATE TABLE IF NOT EXISTS DescPlateaux (
    codePlateau     TEXT COLLATE NOCASE,
    TypeRail        TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS IX_DescPlateaux_Code ON DescPlateaux (codePlateau);

CREATE TABLE IF NOT EXISTS CdeZentete (
    RefCdeInterne   INTEGER PRIMARY KEY AUTOINCREMENT,
    DateReception   TEXT,
    Transport       TEXT COLLATE NOCASE,
    Protocole       TEXT COLLATE NOCASE,
    NumTransaction  TEXT COLLATE NOCASE,
    Vendeur         TEXT COLLATE NOCASE,
    Poste           TEXT COLLATE NOCASE,
    PosteLivraison  TEXT COLLATE NOCASE,
    Priorite        TEXT COLLATE NOCASE,
    CodeUtilisateur TEXT COLLATE NOCASE,
    ObjetCommande   TEXT COLLATE NOCASE,
    CompteRendu     TEXT COLLATE NOCASE,
    NomSortieUtilise TEXT COLLATE NOCASE,
    StatusCde       TEXT COLLATE NOCASE,
    TempsAttente    INTEGER DEFAULT 0,
    TempsExecution  INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS IX_CdeZentete_Date ON CdeZentete (DateReception);

-- Order lines may outlive their header (orphans are purged), so no foreign key.
CREATE TABLE IF NOT EXISTS CdeZdetails (
    IndexDetail     INTEGER PRIMARY KEY AUTOINCREMENT,
    RefCdeInterne   INTEGER,
    Cip             TEXT COLLATE NOCASE,
    QteD            INTEGER,
    QteS            INTEGER,
    QaSortirUlmix   INTEGER,
    QsortieUlmix    INTEGER,
    LigAtraiterPar  INTEGER DEFAULT 0,
    StatusLigneDetail TEXT COLLATE NOCASE,
    ZoneAttenteProduit TEXT COLLATE NOCASE,
    EtatDemande     TEXT COLLATE NOCASE,
    NumSerie        TEXT COLLATE NOCASE,
    ZoneGeoInterne  TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS IX_CdeZdetails_Ref ON CdeZdetails (RefCdeInterne);
CREATE INDEX IF NOT EXISTS IX_CdeZdetails_Station ON CdeZdetails (LigAtraiterPar, StatusLigneDetail);

CREATE TABLE IF NOT EXISTS MemoModifQStock (
    [Date]          TEXT,
    Cip             TEXT COLLATE NOCASE,
    Goulotte        TEXT COLLATE NOCASE,
    QstAvant        INTEGER,
    QstApres        INTEGER,
    SourceModif     TEXT COLLATE NOCASE,
    DetailModif     TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS MemoModifProduitsParams (
    OrdreModif      INTEGER PRIMARY KEY AUTOINCREMENT,
    DateModif       TEXT,
    QuiModif        TEXT COLLATE NOCASE,
    QuoiModif       TEXT COLLATE NOCASE,
    ElementModif    TEXT COLLATE NOCASE,
    DetailModif     TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS JnlReceptionProduits (
    Ordre           INTEGER PRIMARY KEY AUTOINCREMENT,
    [Date]          TEXT,
    Source          TEXT COLLATE NOCASE,
    nBL             TEXT COLLATE NOCASE,
    Cip             TEXT COLLATE NOCASE,
    CodeLu          TEXT COLLATE NOCASE,
    TypeReception   TEXT COLLATE NOCASE,
    QtotRecu        INTEGER,
    Qautomate       INTEGER,
    DetailRgt       TEXT COLLATE NOCASE,
    MsgHost         TEXT COLLATE NOCASE,
    CodeUser        TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS IX_JnlReception_BL ON JnlReceptionProduits (nBL, [Date]);

-- Front position of each column: the shallowest box of every place and X.
CREATE VIEW IF NOT EXISTS Req_positProdFacade_V1 AS
    SELECT ULX_ListeProduits.Lieu, ULX_ListeProduits.PosZ, ULX_ListeProduits.PosX,
           Min(ULX_ListeProduits.PosY) AS MinDePosY
    FROM ULX_ListeProduits
    GROUP BY ULX_ListeProduits.Lieu, ULX_ListeProduits.PosZ, ULX_ListeProduits.PosX;
