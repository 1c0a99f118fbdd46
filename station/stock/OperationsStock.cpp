#include "station/stock/OperationsStock.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QCoreApplication>

QString PositSql(const QString& a)
{
    return QStringLiteral("(substr(coalesce(%1.Meuble,'') || ' ', 1, 1) || "
                          "substr('00' || coalesce(%1.Rail,''), -2) || "
                          "substr('00' || coalesce(%1.Colonne,''), -2))")
        .arg(a);
}

QString CleColonne(const QVariant& lieu, const QVariant& posX)
{
    return NzTexte(lieu) + QLatin1Char('-') + NzTexte(posX);
}

qint32 Entier(const QVariant& v)
{
    return NzVar(v).toInt();
}

QString TexteDateHeure(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString TexteDateBase(const QVariant& v)
{
    const QString texte = NzTexte(v);
    const QDateTime moment = QDateTime::fromString(texte, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (moment.isValid())
        return TexteDateHeure(moment);
    const QDate jour = QDate::fromString(texte, QStringLiteral("yyyy-MM-dd"));
    if (jour.isValid())
        return jour.toString(QStringLiteral("dd/MM/yyyy"));
    return texte;
}

QDateTime DateHeureBase(const QVariant& v)
{
    const QString texte = NzTexte(v);
    QDateTime moment = QDateTime::fromString(texte, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!moment.isValid())
        moment = QDateTime::fromString(texte, Qt::ISODate);
    if (!moment.isValid()) {
        const QDate jour = QDate::fromString(texte, QStringLiteral("yyyy-MM-dd"));
        if (jour.isValid())
            moment = jour.startOfDay();
    }
    return moment;
}

bool OperationsStock::Echec(const platform::DbError& e)
{
    if (e.ok())
        return false;
    DerniereErreur = e;
    return true;
}

bool OperationsStock::RefuseSiFonctionGripper()
{
    if (!station_.FonctionGripperEnCours)
        return false;
    station_.Messages().AfficheMessage(
        Traces::Horodatage(false) +
            QStringLiteral(" fonction impossible à démarrer car une fonction Gripper est en cours"),
        QString());
    return true;
}

void OperationsStock::AjouteListe(const QString& ligne)
{
    OperatorInterface& op = station_.Operator();
    op.SetListeTexte(op.ListeTexte() + ligne + CrLf());
}

void OperationsStock::TraiteEvenements()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}
