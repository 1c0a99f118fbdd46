#include "station/core/Station.h"

#include "BrelithVersion.h"
#include "station/core/ActionsEnSortie.h"
#include "station/core/Evenements.h"
#include "station/core/OptionCases.h"

#include <QDir>

QString DefaultBaseFolder()
{
    QString base = QString::fromLocal8Bit(qgetenv("BRELITH_HOME"));
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/brelith");
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString PathInBase(const QString& baseFolder, const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')))
        return n;
    QString base = baseFolder;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + n;
}

QString CheminLocal(const QString& baseFolder, const QString& path)
{
    static const QString original = QStringLiteral("c:\\brelith\\");
    if (platform::IsServerText(path))
        return path;
    if (path.left(original.size()).compare(original, Qt::CaseInsensitive) == 0)
        return PathInBase(baseFolder, path.mid(original.size()));
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QString ProgramVersionText()
{
    return QStringLiteral(BRELITH_VERSION_TEXT);
}

Station::Station(OperatorInterface& op, platform::Clock& clock, QString baseFolder)
    : RepertoireBase(std::move(baseFolder)), op_(op), clock_(clock), traces_(*this), ports_(*this), params_(*this),
      traductions_(*this), freres_(*this), codes_(*this), web_(*this)
{
    if (!RepertoireBase.isEmpty() && !RepertoireBase.endsWith(QLatin1Char('/')))
        RepertoireBase += QLatin1Char('/');
    // The click handlers of the boxes run whoever changes them, the operator or code.
    QObject::connect(&options_, &OptionsModel::ValueChanged, &options_,
                     [this](const QString& name, bool ticked) { ClicCase(*this, name, ticked); });
    // A statement that finds what it needs held by another station or program waits for it,
    // bounded: the window keeps answering meanwhile, and once the wait has lasted a second the
    // operator reads what it is for. At the bound the statement fails as any failed write. A
    // change that a key or a timer asks meanwhile on this base is not made: it would join the
    // waiting statement's transaction and could be undone with it. It fails with its message
    // (RefusedDuringWait), reported as any failed write of its handler.
    (void)BaseDAO.setLockWatch([this](const platform::LockWait& w) {
        if (w.tell)
            traces_.AfficheMessage(Traces::Horodatage(false) +
                                       QStringLiteral(" base occupée par une autre station ou un autre programme : "
                                                      "attente de ") +
                                       (w.what.isEmpty() ? QStringLiteral("la base") : w.what) + QStringLiteral(" (") +
                                       QString::number(w.boundMs / 1000) + QStringLiteral(" s au plus)"),
                                   QString());
        else
            Evenements::Traite();
    });
    // A transaction is the routine's that began it: a change a handler asks while it is open
    // (a message shown in it runs events) is refused the same way, never joined to it.
    BaseDAO.setEventDepth(&Evenements::Profondeur);
}

void Station::InitListeAttente()
{
    TabAttenteTampon.fill(BoiteEnAttenteTampon{});
    NbBoitesAttente = 0;
    QteAccepteeHost = 0;
    ListeGoulAttenteValidation.clear();
    ErreurValidationTampon.clear();
}

void Station::AjoutErreur(qint32 indexBoite, const QString& cip, const QString& lieu, qint32 posX,
                          const QString& fonction, qint32 codeErreur, const QString& msg)
{
    if (SurAjoutErreur)
        SurAjoutErreur(indexBoite, cip, lieu, posX, fonction, codeErreur, msg);
}

void Station::AfficheListeErreurs(bool bascule)
{
    traces_.TraceErreurBase(QStringLiteral("AfficheListeErreurs"), erreurs_.AfficheListeErreurs(bascule));
}

bool Station::ConfirmeRedemarrageApresArretUrgence(const QString& quoi)
{
    if (!ArretUrgenceDemande)
        return true;
    const MsgAnswer r = op_.MsgBox(QStringLiteral("L'arrêt d'urgence a été demandé.\r\n"
                                                  "Le robot est-il prêt à redémarrer (") +
                                       quoi + QStringLiteral(") ?"),
                                   MsgButtons::YesNo, MsgIcon::Exclamation, QString(), 1);
    if (r != MsgAnswer::Yes) {
        traces_.AfficheMessage(Traces::Horodatage() + QStringLiteral(" ") + quoi +
                               QStringLiteral(" non démarré: arrêt d'urgence non acquitté"));
        return false;
    }
    ArretUrgenceDemande = false;
    traces_.AfficheMessage(Traces::Horodatage() + QStringLiteral(" arrêt d'urgence acquitté par l'opérateur (") + quoi +
                           QLatin1Char(')'));
    return true;
}

QString Station::DemandeArret(Arret arret)
{
    ++arretsDemandes_;
    if (arret != Arret::Axes)
        ArretDemande = true;
    if (arret == Arret::Urgence)
        ArretUrgenceDemande = true;
    if (arretsAxes_.empty())
        return QStringLiteral("Ok");
    // The stop being sent (its exchange processes events) stops the carriage for this one too;
    // the emergency key's own attempt follows if that one fails.
    if (arretEnEnvoi_) {
        if (arret == Arret::Urgence)
            urgencePendantEnvoi_ = true;
        return QStringLiteral("Ok");
    }
    QString r;
    bool envoye = false;
    {
        const DrapeauLeve envoi(arretEnEnvoi_);
        urgencePendantEnvoi_ = false;
        // A copy: a handler run inside the stop's exchange may withdraw its sender.
        const EnvoiArretAxes envoiArret = arretsAxes_.back().second;
        r = envoiArret(envoye);
        if (r != QLatin1String("Ok") && urgencePendantEnvoi_ && !arretsAxes_.empty()) {
            urgencePendantEnvoi_ = false;
            const EnvoiArretAxes envoiUrgence = arretsAxes_.back().second;
            r = envoiUrgence(envoye);
        }
        urgencePendantEnvoi_ = false;
    }
    // Whatever the requester does with the result (the keys do not look at it), the operator
    // learns that the carriage was not stopped, and whether the stop reached the link.
    if (r != QLatin1String("Ok"))
        traces_.AfficheMessage(Traces::Horodatage(false) +
                                   (envoye ? QStringLiteral(" arrêt des axes envoyé sans réponse : ")
                                           : QStringLiteral(" arrêt des axes non envoyé : ")) +
                                   r,
                               QString());
    return r;
}

void Station::EnregistreArretAxes(const void* proprietaire, EnvoiArretAxes envoi)
{
    RetireArretAxes(proprietaire);
    arretsAxes_.emplace_back(proprietaire, std::move(envoi));
}

void Station::RetireArretAxes(const void* proprietaire)
{
    std::erase_if(arretsAxes_, [proprietaire](const auto& a) { return a.first == proprietaire; });
}

void Station::AfficheCompteurs()
{
    if (SurAfficheCompteurs)
        SurAfficheCompteurs();
}

void Station::NoteModifProduitsParams(const QString& quoi, const QString& element, const QString& detail,
                                      const QString& qui)
{
    if (SurNoteModifProduitsParams)
        SurNoteModifProduitsParams(quoi, element, detail, qui);
}

void Station::AfficheContenuTampon()
{
    if (SurAfficheContenuTampon)
        SurAfficheContenuTampon();
}

qint32 Station::CalculPlacesDispoAutomate(const QString& cip, qint32& face)
{
    face = 0;
    if (SurCalculPlacesDispoAutomate)
        return SurCalculPlacesDispoAutomate(cip, face);
    return 0;
}

QString Station::MesureLaser(qint32 laser, qint32& brut, qint32 echantillons)
{
    if (SurMesureLaser)
        return SurMesureLaser(laser, brut, echantillons);
    brut = 0;
    return QStringLiteral("Err:L99-inconnu");
}

QString Station::InventaireGoulotteLaser(const QString& cip, const QString& goulotte, bool eteindre)
{
    if (SurInventaireGoulotteLaser)
        return SurInventaireGoulotteLaser(cip, goulotte, eteindre);
    return QStringLiteral("Err:I03-defaut reponse carte control Lasers: ");
}

void Station::FinProgramme(int exitCode)
{
    if (finDemandee_)
        return;
    finDemandee_ = true;
    if (AvantFinProgramme)
        AvantFinProgramme();
    op_.EndProgram(exitCode);
}
