#pragma once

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

    // A nested event loop of a routine counts as one of its waits while this lives.
    class Boucle {
    public:
        Boucle();
        ~Boucle();
        Boucle(const Boucle&) = delete;
        Boucle& operator=(const Boucle&) = delete;
    };
};
