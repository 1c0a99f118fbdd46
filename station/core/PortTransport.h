#pragma once

#include "station/core/DescPort.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QIODevice;
class Traces;

// The link under one entry of the device port table: a serial port or a TCP client socket.
// Opening and closing differ with the kind of link; bytes move the same way on both. Frames,
// retries and waits are the port table's, written once above this.
class PortTransport : public QObject {
    Q_OBJECT
public:
    // port: the entry's index, for messages; device: the link's own I/O object (adopted).
    PortTransport(int port, Traces& traces, QIODevice* device);

    // Opens the link that the entry describes: "Ok" (at once when it is already up) or an
    // error text.
    QString open(const DescPort& entry);
    // Closes the link, with its message; bytes not taken yet are dropped.
    void close(const DescPort& entry);
    // Bytes can go both ways: the serial port is open, the socket connected.
    virtual bool isReady() const = 0;

    // Bytes received and not taken yet.
    qint64 bytesWaiting() const;
    // Takes every byte received so far, given-back ones first.
    QByteArray takeAll();
    // Gives back bytes taken too early (what followed a reply's CR): the next take starts with them.
    void giveBack(const QByteArray& bytes);
    // Sends bytes on the link without blocking.
    void write(const QByteArray& bytes);
    // The read time-out: waits at most ms for more bytes (0: takes what the system already
    // holds); true when bytes are waiting. A closed link does not wait.
    bool waitForBytes(int ms);

signals:
    // Bytes arrived on the link: the entry's reception event.
    void bytesArrived();

protected:
    virtual QString openLink(const DescPort& entry) = 0;
    virtual void closeLink(const DescPort& entry) = 0;
    // Pushes written bytes to the system without blocking.
    virtual void pushWrites() = 0;
    // Waits up to ms for the device to bring bytes.
    virtual bool waitOnDevice(int ms);
    void message(const QString& text);

    const int port_;
    Traces& traces_;

private:
    QIODevice* device_;
    QByteArray givenBack_;
};
