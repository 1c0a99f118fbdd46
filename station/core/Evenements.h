#pragma once

#include <functional>

// The events the station handles from inside its routines. The station runs one thread: a
// long sequence keeps buttons, timers, ports and signals alive by processing pending events in
// its waits, so a handler may run while a routine is in the middle of its work. Every such
// wait processes them through Traite, and a nested event loop of a routine (a modal box, a
// dialog) holds a Boucle while it runs; so what must not run inside a routine (the shutdown)
// can tell that one is on the stack, and wait for it to return to the event loop.
class Evenements {
public:
    // Processes the pending events; a routine waits meanwhile.
    static void Traite();
    // The same, but with nothing pending, sleeps in the event loop until the next event or
    // for at most ms (then processes what came): a routine's wait costs nothing between
    // events and still handles a reply, a stop or a timer as it arrives. False, having done
    // nothing, on a thread without an event loop, where the caller must sleep instead.
    [[nodiscard]] static bool Attend(int ms);
    // Whether the event being handled came through a routine's wait: a routine is on the stack.
    [[nodiscard]] static bool RoutineEnAttente();
    // How many routines' waits are on this thread's stack: a handler run by one of them runs
    // one deeper than the routine.
    static int Profondeur();

    // A nested event loop of a routine counts as one of its waits while this lives. A loop
    // only the operator would end (a modal box, a dialog) gives what ends it as its Escape
    // would: a stop signal runs it.
    class Boucle {
    public:
        Boucle();
        explicit Boucle(std::function<void()> fin);
        ~Boucle();
        Boucle(const Boucle&) = delete;
        Boucle& operator=(const Boucle&) = delete;

    private:
        std::function<void()> fin_;
    };

    // The end of the program asked by a stop signal (a service manager, a shutdown, a
    // terminal): every open modal loop of a routine ends as its Escape would, and from then
    // on none opens (a box answers as its Escape would, at once), so that every routine
    // returns to the event loop within its waits and the shutdown runs, with nobody at the
    // screen to answer. Until OublieFin (a new main window).
    static void DemandeFin();
    [[nodiscard]] static bool FinDemandee();
    static void OublieFin();
};
