/*
 * Turns a sound of the station's list, or a free file name, into a file path and plays it. JoueSon
 * gets the name from NomSon and passes it to JoueFichierSon, which builds the path with CheminSon
 * from the station's RepertoireSons and then either starts the player or reports the missing file.
 * Failures go to the message zone and never to the caller. TousLesSons and ListeSons enumerate the
 * two sources of names: the fixed list and the files actually in a folder.
 */
#include "station/core/Sounds.h"

#include "platform/sound/SoundPlayer.h"
#include "station/core/Station.h"

#include <QDir>
#include <QFileInfo>

QString NomSon(Son son)
{
    // No default: a sound added to the list without its name does not compile.
    switch (son) {
    case Son::bonjour:                         return QStringLiteral("bonjour");
    // An enumerator cannot contain a point, so _wav stands for the ".wav" of the name; CheminSon
    // then adds no second extension.
    case Son::bonjour_wav:                     return QStringLiteral("bonjour.wav");
    case Son::EjectionUlmixEnAttente:          return QStringLiteral("EjectionUlmixEnAttente");
    case Son::FinCycleAutomatique:             return QStringLiteral("FinCycleAutomatique");
    case Son::FinCyCleAutomatique:             return QStringLiteral("FinCyCleAutomatique");
    case Son::GripperVersPositionRepos:        return QStringLiteral("GripperVersPositionRepos");
    case Son::ProduitNonEjectable:             return QStringLiteral("ProduitNonEjectable");
    case Son::TdailIrefuseParHOST:             return QStringLiteral("TdailIrefuseParHOST");
    case Son::TdatePeremptionFormatIncorrect:  return QStringLiteral("TdatePeremptionFormatIncorrect");
    case Son::TdatePeremptionTresProche:       return QStringLiteral("TdatePeremptionTresProche");
    case Son::TDimensionIncoherente:           return QStringLiteral("TDimensionIncoherente");
    case Son::TdimensionsIncorrectes:          return QStringLiteral("TdimensionsIncorrectes");
    case Son::TgoulotteAutomateNonValide:      return QStringLiteral("TgoulotteAutomateNonValide");
    case Son::ThostArticlePasAStocker:         return QStringLiteral("ThostArticlePasAStocker");
    case Son::ThostArticlePourFrigo:           return QStringLiteral("ThostArticlePourFrigo");
    case Son::ThostNoReponse:                  return QStringLiteral("ThostNoReponse");
    case Son::TmanqueDimension:                return QStringLiteral("TmanqueDimension");
    case Son::TnumeroBLincorrect:              return QStringLiteral("TnumeroBLincorrect");
    case Son::TouvreBLrefusHOST:               return QStringLiteral("TouvreBLrefusHOST");
    case Son::TplusPlaceDansTampon:            return QStringLiteral("TplusPlaceDansTampon");
    case Son::TPoserLaBoiteSurEtagere:         return QStringLiteral("TPoserLaBoiteSurEtagere");
    case Son::TPoserLaBoiteSurEtagere_wav:     return QStringLiteral("TPoserLaBoiteSurEtagere.wav");
    case Son::TPoserLesBoitesSurEtagere:       return QStringLiteral("TPoserLesBoitesSurEtagere");
    case Son::TprodReferenceNonAutoriseCharge: return QStringLiteral("TprodReferenceNonAutoriseCharge");
    case Son::TproduitPerime:                  return QStringLiteral("TproduitPerime");
    case Son::TQQteRestanteEnReserveExterne:   return QStringLiteral("TQQteRestanteEnReserveExterne");
    case Son::TQuantiteModifiee:               return QStringLiteral("TQuantiteModifiee");
    case Son::TquantiteMaxiEtagere:            return QStringLiteral("TquantiteMaxiEtagere");
    case Son::TquantiteNonAutorisee:           return QStringLiteral("TquantiteNonAutorisee");
    case Son::TrefInconnue:                    return QStringLiteral("TrefInconnue");
    // Listed only because the switch has no default. Nombre, or a value cast from outside the
    // list, ends in the empty name.
    case Son::Nombre:
        break;
    }
    return QString();
}

std::vector<Son> TousLesSons()
{
    std::vector<Son> sons;
    // Counts from 0 up to Nombre, so the enumerators must stay consecutive, without explicit
    // values, and Nombre must stay last.
    for (int i = 0; i < static_cast<int>(Son::Nombre); ++i)
        sons.push_back(static_cast<Son>(i));
    return sons;
}

QString PathFichSonParDefaut()
{
    // A Windows path, with the "c:\brelith\" prefix that CheminLocal replaces by the base folder:
    // with base "/home/u/brelith/" it becomes "/home/u/brelith/appli/SonUlmix/fr".
    return QStringLiteral("c:\\brelith\\appli\\SonUlmix\\fr");
}

QString CheminSon(const QString& repertoireSons, const QString& name)
{
    QString path = repertoireSons + QLatin1Char('/') + name;
    // Converts the whole path, name included, so a folder set with backslashes still works:
    // "d:\sons" and "bonjour" give "d:/sons/bonjour", then ".wav" is added.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The test covers the folder as well as the name: in "/srv/sons.fr", "bonjour" stays
    // "/srv/sons.fr/bonjour", and only "bonjour.wav" reaches the file with that extension.
    if (!path.contains(QLatin1Char('.')))
        path += QStringLiteral(".wav");
    return path;
}

bool JoueSon(Station& station, Son son)
{
    return JoueFichierSon(station, NomSon(son));
}

bool JoueFichierSon(Station& station, const QString& name)
{
    const QString path = CheminSon(station.RepertoireSons, name);
    // Checking first lets the message give the full path that was tried, which shows whether the
    // folder or the name is at fault.
    if (QFileInfo::exists(path)) {
        // The outcome is not the caller's concern; a machine without a sound device is said once.
        std::string raison;
        // Only the lack of a device is reported, with the player's reason appended; any other
        // outcome is dropped silently.
        if (platform::PlaySoundFile(path.toStdString(), &raison) == platform::SoundOutcome::NoDeviceFound)
            station.Messages().AfficheMessage(QStringLiteral(" pas de périphérique son, les sons ne seront pas joués : ") +
                                                  QString::fromStdString(raison),
                                              QString());
    } else
        station.Messages().AfficheMessage(QStringLiteral("il manque le fichier son: ") + path, QString());
    return true;
}

QStringList ListeSons(const QString& repertoireSons)
{
    // QDir takes an empty path as the current directory, so without this test the program's
    // working folder would be listed as sounds.
    if (repertoireSons.isEmpty())
        return {};
    // Plain files only, hidden ones left out, as the sound folder's listing shows them.
    return QDir(repertoireSons).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}
