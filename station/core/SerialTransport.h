#pragma once

#include "station/core/PortTransport.h"

class QSerialPort;

// A device port entry on a serial port: "N:9600,n,8,1", port number N and its settings.
class SerialTransport final : public PortTransport {
    Q_OBJECT
public:
    SerialTransport(int port, Traces& traces);

    bool isReady() const override;
    // Device path of serial port number n: setting VBulmix/PORTS/COM<n>, else /dev/ttyS<n-1>.
    static QString CheminPortSerie(int numero);

protected:
    QString openLink(const DescPort& entry) override;
    void closeLink(const DescPort& entry) override;
    void pushWrites() override;

private:
    SerialTransport(int port, Traces& traces, QSerialPort* serial);

    QSerialPort* serial_;
};
