#pragma once

#include <QString>

// One entry of the device port table.
struct DescPort {
    QString Parametres;      // "6:9600,n,8,1" (serial) or "host[:port]" (TCP); empty = not configured
    QString Libelle;         // name used in messages
    qint64 HeureEnvoi = 0;   // clock value of the last send
    QString AdresseIP;       // TCP host; empty = serial entry
    QString PortIP;          // TCP port as text
    QString ModeReception;   // "M" replies read on demand, "E" text delivered by reception events
    QString DerniereReponse; // socket error text recorded since the last send
};
