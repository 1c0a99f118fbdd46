#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class Station;

// Every sound the station plays by name. The station asks for its sounds through this list
// only, so that whoever supplies the sound folder (the installer's demo tones) knows every
// name. Names are spelt as the station asks for them: "bonjour" and "bonjour.wav" are one file
// in a folder whose path holds no point, two otherwise, and the two spellings of the end of
// cycle differ by case, which counts on a case-sensitive disk.
enum class Son {
    bonjour,
    bonjour_wav,
    EjectionUlmixEnAttente,
    FinCycleAutomatique,
    FinCyCleAutomatique,
    GripperVersPositionRepos,
    ProduitNonEjectable,
    TdailIrefuseParHOST,
    TdatePeremptionFormatIncorrect,
    TdatePeremptionTresProche,
    TDimensionIncoherente,
    TdimensionsIncorrectes,
    TgoulotteAutomateNonValide,
    ThostArticlePasAStocker,
    ThostArticlePourFrigo,
    ThostNoReponse,
    TmanqueDimension,
    TnumeroBLincorrect,
    TouvreBLrefusHOST,
    TplusPlaceDansTampon,
    TPoserLaBoiteSurEtagere,
    TPoserLaBoiteSurEtagere_wav,
    TPoserLesBoitesSurEtagere,
    TprodReferenceNonAutoriseCharge,
    TproduitPerime,
    TQQteRestanteEnReserveExterne,
    TQuantiteModifiee,
    TquantiteMaxiEtagere,
    TquantiteNonAutorisee,
    TrefInconnue,
    Nombre // not a sound: the size of the list
};

// The name JoueSon asks the sound folder for.
QString NomSon(Son son);
// Every sound of the list, in its order.
std::vector<Son> TousLesSons();

// The sound folder when the station parameter PathFichSon is not set, as the parameter gives it.
QString PathFichSonParDefaut();

// Plays one of the station's sounds; see JoueFichierSon.
bool JoueSon(Station& station, Son son);
// Plays RepertoireSons/name asynchronously (".wav" added when the path holds no point);
// a missing file is reported in the message zone. Always true: callers never wait on sound.
// For a name the station does not know in advance (the sound folder's listing).
bool JoueFichierSon(Station& station, const QString& name);
// The file JoueFichierSon plays for a name.
QString CheminSon(const QString& repertoireSons, const QString& name);
// The sound files of a folder, names only, in alphabetical order without regard to case;
// empty when the folder is missing or holds no file.
QStringList ListeSons(const QString& repertoireSons);
