#include "station/core/DevicePorts.h"

#include "station/core/ActionsEnSortie.h"
#include "station/core/Evenements.h"
#include "station/core/LectureNombres.h"
#include "station/core/SerialTransport.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <algorithm>

namespace {

const QChar kEsc(27);
const QChar kFinTrame(13);

QString latin1(const QByteArray& b)
{
    return QString::fromLatin1(b);
}

QByteArray bytes(const QString& s)
{
    return s.toLatin1();
}

// The distance sensor's value: a decimal number with blanks around it.
const RegleNombre kDistance{.blancs = RegleNombre::Blancs::Autour, .decimales = RegleNombre::Decimales::Point};

} // namespace

// Only a request raised during the wait ends it: a cancel made earlier, which the running
// sequence has not acted on yet, must not turn every reply into a time-out. The immediate stop
// sent on the entry meanwhile (by a handler that raises no flag, a jog key's release) ends it
// too: the stop's own read takes whatever answer was on its way. Inside an operation, the
// requests are those made since the operation began: a stop asked between two of its
// exchanges is no older than the next one.
class DevicePorts::DemandesArret {
public:
    DemandesArret(const DevicePorts& ports, int port)
        : ports_(ports), port_(ports.valid(port) ? port : -1),
          operation_(port_ >= 0 && ports.operations_[port_] > 0 && ports.horsOperation_[port_] == 0),
          debut_(operation_ ? ports.debutOperation_[port_] : ports.etatArrets()),
          arrets_(port_ >= 0 ? ports.arretsEnvoyes_[port_] : 0)
    {
    }
    bool nouvelle() const
    {
        const Station& s = ports_.station_;
        return (s.ArretDemande && !debut_.arret) || (s.ArretUrgenceDemande && !debut_.urgence) ||
               (port_ >= 0 && ports_.arretsEnvoyes_[port_] != arrets_) ||
               (operation_ && s.ArretsDemandes() != debut_.demandes);
    }

private:
    const DevicePorts& ports_;
    const int port_;
    const bool operation_;
    const EtatArrets debut_;
    const quint64 arrets_;
};

DevicePorts::EtatArrets DevicePorts::etatArrets() const
{
    return {station_.ArretDemande, station_.ArretUrgenceDemande, station_.ArretsDemandes()};
}

DevicePorts::Operation::Operation(DevicePorts& ports, int port) : ports_(ports), port_(ports.valid(port) ? port : -1)
{
    if (port_ < 0)
        return;
    if (ports_.operations_[port_]++ == 0)
        ports_.debutOperation_[port_] = ports_.etatArrets();
}

DevicePorts::Operation::~Operation()
{
    if (port_ >= 0)
        --ports_.operations_[port_];
}

DevicePorts::HorsOperation::HorsOperation(DevicePorts& ports, int port)
    : ports_(ports), port_(ports.valid(port) ? port : -1)
{
    if (port_ >= 0)
        ++ports_.horsOperation_[port_];
}

DevicePorts::HorsOperation::~HorsOperation()
{
    if (port_ >= 0)
        --ports_.horsOperation_[port_];
}

bool DevicePorts::Operation::Arretee() const
{
    if (port_ < 0)
        return false;
    const EtatArrets& debut = ports_.debutOperation_[port_];
    const Station& s = ports_.station_;
    return (s.ArretDemande && !debut.arret) || (s.ArretUrgenceDemande && !debut.urgence) ||
           s.ArretsDemandes() != debut.demandes;
}

const QString DevicePorts::ReponseCoupee = QStringLiteral("Err: échange coupé par une demande d'arrêt");

DevicePorts::DevicePorts(Station& station) : station_(station)
{
    for (auto& e : TabPorts)
        e.ModeReception = QStringLiteral("M");
}

DevicePorts::~DevicePorts()
{
    // The links close first, cut off from this table: nothing they emit while closing reaches
    // an object half destroyed.
    for (auto& l : liens_) {
        if (l)
            l->disconnect(this);
        l.reset();
    }
    misDeCote_.clear();
}

QString DevicePorts::horodatage() const
{
    return Traces::Horodatage(false);
}

void DevicePorts::message(const QString& text)
{
    station_.Messages().AfficheMessage(text, QString());
}

PortTransport& DevicePorts::lien(int port)
{
    std::unique_ptr<PortTransport>& l = liens_[port];
    const bool tcp = estSocket(port);
    if (l && (qobject_cast<TcpTransport*>(l.get()) != nullptr) != tcp) {
        // The entry changed kind: its old link is set aside as it is, still open, until the
        // table goes. A read further up the call stack may be using it.
        l->disconnect(this);
        misDeCote_.push_back(std::move(l));
    }
    if (!l) {
        Traces& traces = station_.Messages();
        if (tcp) {
            auto t = std::make_unique<TcpTransport>(port, traces);
            connect(t.get(), &TcpTransport::erreur, this,
                    [this, port](int numero, const QString& description) { SocketError(port, numero, description); });
            connect(t.get(), &PortTransport::bytesArrived, this, [this, port] { planifieReception(port, true); });
            l = std::move(t);
        } else {
            l = std::make_unique<SerialTransport>(port, traces);
            connect(l.get(), &PortTransport::bytesArrived, this, [this, port] { planifieReception(port, false); });
        }
    }
    return *l;
}

int DevicePorts::EtatSocket(int port) const
{
    const auto* t = valid(port) ? qobject_cast<const TcpTransport*>(liens_[port].get()) : nullptr;
    return t ? t->Etat() : 0;
}

bool DevicePorts::PortSerieOuvert(int port) const
{
    const auto* s = valid(port) ? qobject_cast<const SerialTransport*>(liens_[port].get()) : nullptr;
    return s && s->isReady();
}

// ------------------------------------------------------------------ settings texts

bool DevicePorts::EstPortTCP(const QString& parametres)
{
    // A colon among the first five characters marks a serial text ("6:9600,n,8,1").
    const qsizetype colon = parametres.indexOf(QLatin1Char(':'));
    return !(colon >= 0 && colon < 5);
}

QString DevicePorts::ExtraitAdresseIP(const QString& parametres)
{
    const qsizetype colon = parametres.indexOf(QLatin1Char(':'));
    return colon < 0 ? parametres : parametres.left(colon);
}

QString DevicePorts::ExtraitPortIP(const QString& parametres)
{
    const qsizetype colon = parametres.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString::number(PortTCPDefaut) : parametres.mid(colon + 1);
}

QString DevicePorts::LibelleEtatSocket(int state)
{
    switch (state) {
    case 0: return QStringLiteral("port fermé");
    case 1: return QStringLiteral("port ouvert");
    case 2: return QStringLiteral("port à l'ecoute");
    case 3: return QStringLiteral("port connection en attente");
    case 4: return QStringLiteral("port hote en cours de resolution");
    case 5: return QStringLiteral("port hote resolu");
    case 6: return QStringLiteral("port en cours de connection");
    case 7: return QStringLiteral("port connecté");
    case 8: return QStringLiteral("port Connexion en cours de fermeture par l'homologue");
    case 9: return QStringLiteral("port Erreur");
    default: return QStringLiteral("state n° %1 Etat inconnu").arg(state);
    }
}

// ------------------------------------------------------------------ frames

QString DevicePorts::CalculCheckSum(const QString& text)
{
    unsigned sum = 0;
    for (const char c : bytes(text))
        sum += static_cast<unsigned char>(c);
    const unsigned check = (256 - sum % 256) % 256;
    return QStringLiteral("%1").arg(check, 2, 16, QLatin1Char('0')).toUpper();
}

QString DevicePorts::Trame(const QString& text, const QString& typeTrame)
{
    if (typeTrame == QLatin1String("2"))
        return kEsc + text + CalculCheckSum(text) + kFinTrame;
    return kEsc + text + kFinTrame;
}

// ------------------------------------------------------------------ open and close

QString DevicePorts::OuvrePort(int port)
{
    if (!valid(port))
        return QStringLiteral("Err:C01-entrée %1 de la table des ports inconnue").arg(port);
    return lien(port).open(TabPorts[port]);
}

void DevicePorts::FermePort(int port)
{
    if (valid(port))
        lien(port).close(TabPorts[port]);
}

void DevicePorts::VideBuffer(int port)
{
    if (!valid(port))
        return;
    BuffersReception[port].clear();
    PortTransport& l = lien(port);
    if (!l.isReady())
        return;
    // A stop asked for meanwhile ends the wait: the quiet stays owed to the next command.
    const DemandesArret arrets(*this, port);
    if (!attendLigneCalme(port, &arrets))
        return;
    l.waitForBytes(0); // take what the system already holds
    if (estSocket(port)) {
        l.takeAll();
        return;
    }
    // A single waiting character stays: it may be the start of the coming reply.
    while (l.bytesWaiting() >= 2) {
        message(horodatage() + QStringLiteral(" Vide le buffer (") + TabPorts[port].Libelle +
                QStringLiteral(") car non vide (=") + latin1(l.takeAll()) + QLatin1Char(')'));
        l.waitForBytes(0);
    }
}

// ------------------------------------------------------------------ exchange

DevicePorts::SansCoupure::SansCoupure(DevicePorts& ports, int port) : ports_(ports), port_(port)
{
    if (ports_.valid(port_))
        ++ports_.sansCoupure_[port_];
}

DevicePorts::SansCoupure::~SansCoupure()
{
    if (ports_.valid(port_))
        --ports_.sansCoupure_[port_];
}

void DevicePorts::attendOctets(PortTransport& l)
{
    platform::Clock& clock = station_.Clock();
    const qint64 start = clock.nowMs();
    if (l.waitForBytes(PasAttente))
        return;
    // A device that runs on this clock answers what it holds before the round's time passes:
    // a slow answer is then one that came late, not a round of the clock.
    if (clock.settle() ? l.waitForBytes(PasAttente) : l.waitForBytes(0))
        return;
    const qint64 spent = clock.nowMs() - start;
    if (spent < PasAttente)
        clock.sleepMs(PasAttente - spent);
}

bool DevicePorts::jetteRecu(int port)
{
    PortTransport& l = lien(port);
    l.waitForBytes(0);
    const QByteArray tardif = l.takeAll();
    if (tardif.isEmpty())
        return false;
    message(horodatage() + QStringLiteral(" réponse hors délai de ") + TabPorts[port].Libelle +
            QStringLiteral(" ignorée (=") + trsfChaineRecuEnLisible(latin1(tardif)) + QLatin1Char(')'));
    return true;
}

bool DevicePorts::attendLigneCalme(int port, const DemandesArret* arrets)
{
    const qint64 delai = calmeAttendu_[port];
    if (delai <= 0)
        return true;
    PortTransport& l = lien(port);
    platform::Clock& clock = station_.Clock();
    const qint64 debut = clock.nowMs();
    // The quiet may be owed until a moment still to come (a read cut before its time-out).
    qint64 calmeDepuis = finSansReponse_[port];
    const DrapeauLeve enAttente(attenteCalme_[port]);
    // A link closed since has no late answer to bring: a new connection starts clean.
    while (l.isReady()) {
        if (l.waitForBytes(0)) {
            jetteRecu(port);
            calmeDepuis = std::max<qint64>(calmeDepuis, clock.nowMs());
            finSansReponse_[port] = calmeDepuis;
        }
        const qint64 maintenant = clock.nowMs();
        if (maintenant - calmeDepuis >= delai)
            break;
        // A device that never falls silent would hold the station here for ever.
        if (maintenant - debut >= 3 * delai) {
            message(horodatage() + QStringLiteral(" la ligne de ") + TabPorts[port].Libelle +
                    QStringLiteral(" ne se calme pas: envoi sans attendre davantage"));
            break;
        }
        Evenements::Traite();
        // The stop asked for meanwhile goes first: its own command does not wait for the quiet,
        // which is still owed to the commands after it.
        if (arrets && sansCoupure_[port] == 0 && arrets->nouvelle())
            return false;
        attendOctets(l);
    }
    // Cleared only now: an exchange started by an event during this wait waits as well.
    calmeAttendu_[port] = 0;
    return true;
}

void DevicePorts::EnvoiTrame(int port, const QString& text, const QString& typeTrame)
{
    if (!valid(port))
        return;
    attendLigneCalme(port);
    if (relie(port))
        ecritTrame(port, text, typeTrame);
}

bool DevicePorts::relie(int port)
{
    PortTransport& l = lien(port);
    // A socket that lost its connection is connected again first; a closed serial port
    // sends nothing, silently.
    while (!l.isReady()) {
        if (!estSocket(port))
            return false;
        message(horodatage() + QStringLiteral(" -> port WINSOCK non ouvert (") + TabPorts[port].Libelle +
                QLatin1Char(')'));
        const QString r = OuvrePort(port);
        if (r != QLatin1String("Ok")) {
            message(r);
            return false;
        }
        message(QStringLiteral("reessai envoi apres reouverture du port"));
    }
    return true;
}

void DevicePorts::ecritTrame(int port, const QString& text, const QString& typeTrame)
{
    // Nothing between the caller's last look at the stop and the bytes on the link may let
    // events run: the trace line comes after the write, so that it also shows the frames in
    // the order they went out.
    DescPort& e = TabPorts[port];
    e.DerniereReponse.clear();
    e.HeureEnvoi = station_.Clock().nowMs();
    lien(port).write(bytes(Trame(text, typeTrame)));
    station_.Clock().noteSent();
    if (station_.Options().Value(QStringLiteral("Chk_TraceCOMM")))
        message(horodatage() + QStringLiteral(" [") + QString::number(port) + QStringLiteral("] -> ") + text);
    Evenements::Traite();
}

DevicePorts::Envoi DevicePorts::envoiSaufArret(int port, const QString& text, const QString& typeTrame,
                                               const DemandesArret& arrets)
{
    // The quiet wait, the dropping of what the link holds (its message) and the reconnection
    // all let events run: a stop sent meanwhile goes out first, and this frame must not follow it.
    if (!attendLigneCalme(port, &arrets))
        return Envoi::Coupe;
    VideBuffer(port);
    if (!attendLigneCalme(port, &arrets))
        return Envoi::Coupe;
    const bool pret = relie(port);
    // The last look: nothing runs between it and the write.
    if (sansCoupure_[port] == 0 && arrets.nouvelle())
        return Envoi::Coupe;
    if (!pret)
        return Envoi::NonEnvoye;
    ecritTrame(port, text, typeTrame);
    return Envoi::Envoye;
}

QString DevicePorts::LireLigne(int port, int timeout)
{
    return lireLigne(port, timeout, DemandesArret(*this, port), station_.Clock().nowMs());
}

QString DevicePorts::lireLigne(int port, int timeout, const DemandesArret& arrets, qint64 depuis)
{
    // The operator's cancel request is left alone: a reply does not undo a cancel.
    if (!valid(port))
        return {};
    // The marks are this read's alone, whichever way it ends: those of a read a stop cut
    // before would make every later exchange answer as cut.
    lectureEchue_[port] = false;
    lectureCoupee_[port] = false;
    const DescPort& e = TabPorts[port];
    PortTransport& l = lien(port);
    if (estSocket(port) && !l.isReady()) {
        // A lost link: no answer to wait for, none to come late.
        message(horodatage() + QStringLiteral(" <- port WINSOCK non ouvert (") + e.Libelle + QLatin1Char(')'));
        return {};
    }
    platform::Clock& clock = station_.Clock();
    const qint64 start = clock.nowMs();
    QByteArray collected;
    QByteArray line;
    bool complete = false;
    bool echue = false;
    bool coupee = false;
    // A read cut by a stop leaves its answer on the way, as a time-out does: the next command
    // on this entry must not take it for its own.
    const auto coupe = [&] { return sansCoupure_[port] == 0 && arrets.nouvelle(); };
    for (;;) {
        // A stop sent since the exchange began, before this read took a line (sent as the
        // command went out, say): the line waiting may be the stop's own answer.
        if (coupe()) {
            echue = true;
            coupee = true;
            break;
        }
        collected += l.takeAll();
        const qsizetype cr = collected.indexOf('\r');
        if (cr >= 0) {
            // Two replies in one read are two lines: what follows the CR waits for the next read.
            line = collected.left(cr);
            l.giveBack(collected.mid(cr + 1));
            complete = true;
            break;
        }
        if (clock.nowMs() - depuis > timeout) {
            echue = true;
            break;
        }
        Evenements::Traite();
        if (coupe()) {
            echue = true;
            coupee = true;
            break;
        }
        attendOctets(l);
    }
    // Set once the read has ended: a stop's exchange run inside it (an event handled in its
    // wait) read on the same entry meanwhile.
    lectureEchue_[port] = echue;
    lectureCoupee_[port] = coupee;

    if (station_.Options().Value(QStringLiteral("Chk_TraceCOMM"))) {
        const qint64 now = clock.nowMs();
        qint64 sinceSend = now - e.HeureEnvoi;
        if (sinceSend > 5000)
            sinceSend = 0;
        message(horodatage() + QStringLiteral(" [") + QString::number(port) + QStringLiteral("] ") +
                QString::number(sinceSend) + QStringLiteral("ms ") + QString::number(now - start) +
                QStringLiteral("ms <- ") + latin1(line));
    }
    return complete ? latin1(line) : QString();
}

QString DevicePorts::LireReponse(int port, const QString& typeTrame, int timeout)
{
    return lireReponse(port, typeTrame, timeout, DemandesArret(*this, port), station_.Clock().nowMs());
}

QString DevicePorts::lireReponse(int port, const QString& typeTrame, int timeout, const DemandesArret& arrets,
                                 qint64 depuis)
{
    const QString line = lireLigne(port, timeout, arrets, depuis);
    if (valid(port) && lectureCoupee_[port])
        return ReponseCoupee;
    if (line.size() < 2)
        return QStringLiteral("Err: Time Out");
    if (typeTrame == QLatin1String("1")) {
        if (line.at(0) != kEsc)
            return QStringLiteral("Err: ne commence pas par ESC");
        return line.mid(2);
    }
    if (typeTrame == QLatin1String("2")) {
        if (line.at(0) != QLatin1Char('/'))
            return QStringLiteral("Err: ne commence pas par '/'");
        if (line.size() < 4)
            return QStringLiteral("Err: check sum incorrecte");
        const QString body = line.mid(1, line.size() - 3);
        if (CalculCheckSum(body) != line.right(2))
            return QStringLiteral("Err: check sum incorrecte");
        return line.mid(2, line.size() - 4);
    }
    return QStringLiteral("Err: Time Out");
}

QString DevicePorts::EnvoiCommande(int port, const QString& text, const QString& typeTrame, int timeout)
{
    if (!valid(port))
        return QStringLiteral("Err: port non ouvert");
    if (!estSocket(port) && !PortSerieOuvert(port))
        return QStringLiteral("Err: port non ouvert");
    // The waits below process window events: a handler that starts another exchange on this
    // port meanwhile would mix its frames with this one's and take its reply. It is refused,
    // unsent.
    if (echangeEnCours_[port]) {
        message(horodatage() + QStringLiteral(" cde '") + text + QStringLiteral("' non envoyée vers ") +
                TabPorts[port].Libelle + QStringLiteral(": un autre échange est en cours"));
        return QStringLiteral("Err: port occupé");
    }
    const DrapeauLeve echange(echangeEnCours_[port]);
    const DemandesArret arret(*this, port);
    // An attempt that timed out, or that a stop cut, may still be answered: the line must be
    // quiet before the next command goes out, as long after the cut as after the time-out it
    // would have reached.
    qint64 envoye = 0;
    const auto noteSansReponse = [this, port, timeout, &envoye] {
        if (!lectureEchue_[port])
            return;
        calmeAttendu_[port] = timeout;
        finSansReponse_[port] = std::max<qint64>(station_.Clock().nowMs(), envoye + timeout);
    };
    // What is still waiting belongs to an earlier exchange (a reply that came late or twice):
    // read after this command, it would be taken for this command's reply, and every later
    // exchange would read the reply of the command before.
    if (envoiSaufArret(port, text, typeTrame, arret) == Envoi::Coupe)
        return ReponseCoupee;
    envoye = TabPorts[port].HeureEnvoi;
    // The read counts a stop from the exchange's start: one asked for while the command went
    // out cuts it too. Its time-out counts from the write: a reply is the command's only when
    // it comes within the time-out of the frame, whatever ran before the read began.
    const QString first = lireReponse(port, typeTrame, timeout, arret, envoye);
    noteSansReponse();
    if (!first.startsWith(QLatin1String("Err:")))
        return first;
    // A stop asked for during the exchange is no device fault: sending the command again
    // would make the operator wait a whole time-out more for the stop to take effect.
    if (EstCoupee(first) || arret.nouvelle())
        return ReponseCoupee;
    if (!pauseSaufArret(400, arret)) // asked for during the pause
        return ReponseCoupee;
    message(horodatage() + QStringLiteral(" envoi cde vers ") + TabPorts[port].Libelle +
            QStringLiteral(" pour le 2ème essais"));
    // The first attempt's answer may come late, in the pause: it is no answer to the retry.
    if (envoiSaufArret(port, text, typeTrame, arret) == Envoi::Coupe)
        return ReponseCoupee;
    envoye = TabPorts[port].HeureEnvoi;
    const QString second = lireReponse(port, typeTrame, timeout, arret, envoye);
    noteSansReponse();
    if (EstCoupee(second) || (second.startsWith(QLatin1String("Err:")) && arret.nouvelle()))
        return ReponseCoupee;
    return second;
}

bool DevicePorts::pauseSaufArret(int ms, const DemandesArret& arrets)
{
    Traces& m = station_.Messages();
    return m.AttenteJusquA(m.Chrono() + ms, [&arrets] { return arrets.nouvelle(); });
}

QString DevicePorts::EnvoiCommandeArret(int port, const QString& text, const QString& typeTrame, int timeout,
                                        const std::function<bool(const QString&)>& forme)
{
    if (!valid(port))
        return QStringLiteral("Err: port non ouvert");
    // Whatever exchange it interrupts ends as cut, at once, when it resumes, and one that has
    // not written its command yet writes nothing: so too when the stop cannot go out.
    ++arretsEnvoyes_[port];
    arretEcrit_[port] = false;
    // It is tried on the link as it is: a lost link is not connected again here, where a
    // key's handler would wait for it. The commands after it connect it again.
    if (!lien(port).isReady())
        return QStringLiteral("Err: port non ouvert");
    // Another exchange may be waiting on the entry (the emergency key pressed during a read):
    // the stop goes out all the same, and that exchange, cut by the same request, ends without
    // taking a line.
    const bool autreEchange = echangeEnCours_[port];
    echangeEnCours_[port] = true;
    const SansCoupure entier(*this, port);
    BuffersReception[port].clear();
    // A line that owed no quiet and answers the stop at once stays as clean as it was.
    bool douteuse = autreEchange || calmeAttendu_[port] > 0;
    if (jetteRecu(port))
        douteuse = true;
    // Marked before the write: the events the write lets run may ask a stop of their own.
    arretEcrit_[port] = true;
    ecritTrame(port, text, typeTrame);
    platform::Clock& clock = station_.Clock();
    // From the write, as every command's reply.
    const qint64 fin = TabPorts[port].HeureEnvoi + timeout;
    QString reponse;
    QString ecartee;
    for (;;) {
        const qint64 reste = fin - clock.nowMs();
        const QString lue = reste > 0 ? LireReponse(port, typeTrame, static_cast<int>(reste)) : QString();
        // Only a line read goes round again: a read that ends at once without one (a lost
        // link) is the end, not a line to drop.
        if (lue.isEmpty() || lue.startsWith(QLatin1String("Err: Time Out")) || EstCoupee(lue)) {
            reponse = ecartee.isEmpty() ? QStringLiteral("Err: Time Out") : ecartee;
            douteuse = true;
            break;
        }
        if (forme(lue)) {
            reponse = lue;
            break;
        }
        ecartee = lue;
        douteuse = true;
        message(horodatage() + QStringLiteral(" réponse hors délai de ") + TabPorts[port].Libelle +
                QStringLiteral(" ignorée (=") + trsfChaineRecuEnLisible(lue) + QLatin1Char(')'));
    }
    // Its own answer may come after one taken for it, and the cut exchange's answer after it:
    // the next command waits for a quiet line.
    if (douteuse) {
        calmeAttendu_[port] = std::max<qint64>(calmeAttendu_[port], timeout);
        finSansReponse_[port] = std::max<qint64>(finSansReponse_[port], clock.nowMs());
    }
    echangeEnCours_[port] = autreEchange;
    return reponse;
}

// ------------------------------------------------------------------ reception events

QString DevicePorts::trsfChaineRecuEnLisible(const QString& text)
{
    QString out;
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        switch (c) {
        case 0: out += QStringLiteral("Nul/"); break;
        case 1: out += QStringLiteral("Soh/"); break;
        case 2: out += QStringLiteral("Stx/"); break;
        case 3: out += QStringLiteral("Etx/"); break;
        case 5: out += QStringLiteral("Enq/"); break;
        case 6: out += QStringLiteral("Ack/"); break;
        case 10: out += QStringLiteral("Lf/"); break;
        case 13: out += QStringLiteral("Cr/"); break;
        case 16: out += QStringLiteral("Dle/"); break;
        case 17: out += QStringLiteral("Xon/"); break;
        case 19: out += QStringLiteral("Xoff/"); break;
        case 21: out += QStringLiteral("Nak/"); break;
        case 27: out += QStringLiteral("Esc/"); break;
        default:
            if (c < 32 || c > 126)
                out += QLatin1Char('&') + QString::number(c) + QLatin1Char('&');
            else
                out += ch;
        }
    }
    return out;
}

void DevicePorts::appendReceived(int port, const QByteArray& data)
{
    QString& buffer = BuffersReception[port];
    for (const char c : data) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 || u == 13)
            buffer += QChar(u);
    }
    if (buffer.size() > TailleMaxBuffer) {
        message(horodatage() + QStringLiteral(" [") + QString::number(port) +
                QStringLiteral("] buffer de réception plein (") + QString::number(buffer.size()) +
                QStringLiteral(" caractères sans fin de message) : vidé"));
        buffer.clear();
    }
}

void DevicePorts::OnComm(int port)
{
    if (valid(port) && TabPorts[port].ModeReception == QLatin1String("E") && PortSerieOuvert(port))
        recoit(port, false);
}

void DevicePorts::DataArrival(int port)
{
    // Data of an "M" entry stays on the link for the command exchange.
    if (valid(port) && TabPorts[port].ModeReception == QLatin1String("E") &&
        qobject_cast<TcpTransport*>(liens_[port].get()))
        recoit(port, true);
}

void DevicePorts::planifieReception(int port, bool tcp)
{
    // A link raises no new arrival event while one is being handled, and the handling of a
    // scanner line runs the intake, which processes events. Handled inside the event, a line
    // scanned during that intake would wait and run after it; handled once the event has
    // returned, it reaches the running intake, which refuses it.
    if (receptionPrevue_[port])
        return;
    receptionPrevue_[port] = true;
    QMetaObject::invokeMethod(
        this,
        [this, port, tcp] {
            receptionPrevue_[port] = false;
            if (tcp)
                DataArrival(port);
            else
                OnComm(port);
        },
        Qt::QueuedConnection);
}

void DevicePorts::recoit(int port, bool traceCumul)
{
    PortTransport& l = *liens_[port];
    // The analysis processes events (messages, the intake), and bytes that arrive meanwhile are
    // handled there by their own event; those that came after its last pause are taken here.
    do {
        QByteArray data;
        while (l.bytesWaiting() > 0) {
            const QByteArray chunk = l.takeAll();
            appendReceived(port, chunk);
            data += chunk;
        }
        if (station_.Options().TraceDetaillee()) {
            QString trace = QStringLiteral("[") + QString::number(port) + QStringLiteral("] ") +
                            QString::number(station_.Messages().Chrono(), 'f', 0) + QStringLiteral(" <- ") +
                            trsfChaineRecuEnLisible(latin1(data));
            if (traceCumul)
                trace += QStringLiteral("  cumul=") + trsfChaineRecuEnLisible(BuffersReception[port]);
            message(trace);
        }
        AnalyseChaineRecu(port);
    } while (liens_[port].get() == &l && l.bytesWaiting() > 0);
}

void DevicePorts::SocketError(int port, int numero, const QString& description)
{
    if (!valid(port))
        return;
    message(horodatage() + QStringLiteral(" Erreur winsock (") + TabPorts[port].Libelle +
            QStringLiteral(") n°") + QString::number(numero) + QLatin1Char(' ') + description);
    TabPorts[port].DerniereReponse =
        QStringLiteral("Err: WINSOCK n°") + QString::number(numero) + QLatin1Char(' ') + description;
}

void DevicePorts::AnalyseChaineRecu(int canal)
{
    if (canal < 0 || canal >= NbEntrees)
        return;
    // A message cut out before these is still on its way (its line is being written, which
    // processes events): what an arrival handled meanwhile would cut out must follow it, so it
    // stays in the buffer for the loop below. Once that message is handed over (the intake
    // running), a new one goes at once, in its turn: the intake refuses it if it must.
    if (messageEnRemise_[canal])
        return;
    for (;;) {
        bool found = false;
        QString& buffer = BuffersReception[canal];
        if (canal == 2) {
            const qsizetype cr = buffer.indexOf(kFinTrame);
            if (cr >= 0) {
                found = true;
                const QString line = buffer.left(cr);
                buffer = buffer.mid(cr + 1);
                {
                    const DrapeauLeve remise(messageEnRemise_[canal]);
                    message(QStringLiteral("[") + QString::number(canal) + QStringLiteral("] chaine recu = ") + line);
                }
                if (Ajout1ProdEnAttenteTampon)
                    Ajout1ProdEnAttenteTampon(line);
            }
        } else if (canal == 4) {
            const qsizetype mm = buffer.indexOf(QLatin1String("mm"));
            if (mm >= 0) {
                found = true;
                const QString frame = mm >= 7 ? buffer.mid(mm - 7, 9) : QString();
                buffer = buffer.mid(mm + 2);
                const std::optional<double> valeur =
                    frame.size() == 9 && frame.at(0) == QLatin1Char('+') ? LitNombre(QStringView(frame).mid(1, 6), kDistance)
                                                                         : std::nullopt;
                MesureZ = valeur ? ArrondiEntier(*valeur) : 0;
                const DrapeauLeve remise(messageEnRemise_[canal]);
                message(horodatage() + QStringLiteral(" mesure Z = ") + QString::number(MesureZ) +
                        QStringLiteral(" mm"));
            }
        }
        Evenements::Traite();
        if (!found)
            break;
    }
}
