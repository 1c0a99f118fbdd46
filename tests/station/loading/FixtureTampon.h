#pragma once

// What the validation and intake tests share: station 1 on the real clock with its loading
// zone's models, the LEDs simulated (so that each lighting is a line of the message zone), the
// communication program's stand-in answering "OK ".

#include "peers/siblings/BrecomStandIn.h"
#include "tests/support/DeclencheurRefus.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/ModelesTampon.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

// The station comes first: the models are built over it.
struct StationTempsReel {
    TestStation t{1, TestStation::Temps::Reel};
};

class FixtureTampon : public ::testing::Test, protected StationTempsReel, protected ModelesTampon {
protected:
    FixtureTampon() : ModelesTampon(*t.station)
    {
        s().Options().SetValue("ChkSimulLedsChg", true);
        brecom.regle("", {"OK "});
        s().Params().AdresseIPBrecom = "127.0.0.1";
        s().Params().PortTCPBrecom = QString::number(brecom.ecoute());
    }
    Station& s() { return *t.station; }
    QString Message(int n) { return s().Traduction().Message(n); }

    // The message zone's lines, each time stamp ("hh:mm:ss.t") as "<t>".
    QStringList Zone() const
    {
        QStringList l = t.op.zone.split("\r\n", Qt::SkipEmptyParts);
        static const QRegularExpression h("\\d\\d:\\d\\d:\\d\\d\\.\\d");
        for (QString& x : l)
            x.replace(h, "<t>");
        return l;
    }
    // The first column of the first row of a query, as a whole number.
    int Compte(const QString& sql)
    {
        QVariant v;
        EXPECT_TRUE(s().BaseDAO.value(sql, {}, v).ok());
        return v.toInt();
    }
    // The base refuses the rows of ULX_ListeProduits that condition picks (over NEW.*) with
    // message, until Accepte.
    void Refuse(const QString& condition, const QString& message)
    {
        for (const QString& sql : testbases::RefusalTrigger(
                 "refus", "BEFORE INSERT ON ULX_ListeProduits WHEN " + condition, message))
            ASSERT_TRUE(s().BaseDAO.exec(sql).ok()) << sql.toStdString();
    }
    void Accepte() { ASSERT_TRUE(s().BaseDAO.exec(testbases::DropRefusal("refus")).ok()); }
    // Delivery note B1 of this type open, its boxes sent to the host.
    void OuvreSurHost(int type = BonsLivraison::kReception) { OuvreBonSurHost(type, "B1"); }

    Magasin magasin{s().BaseDAO};
    peers::BrecomStandIn brecom;
};
