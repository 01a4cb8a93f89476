#pragma once
// TWheelSteps: turns wheel angle deltas (1/8 degree; a classic notch is 120) into whole steps.
// High-resolution wheels and touchpads send many small deltas: they are summed until a notch's
// worth is reached, so one flick moves as far as one notch would, not one step per event. A turn
// in the other direction drops what was left over. No window needed; GUI thread only.
class TWheelSteps {
public:
    // A notch of angle delta.
    static constexpr int Notch = 120;

    // Adds Delta; returns the whole steps completed (positive up/left, negative down/right).
    int add(int Delta)
    {
        if ((Delta > 0 && m_rest < 0) || (Delta < 0 && m_rest > 0))
            m_rest = 0;
        m_rest += Delta;
        const int steps = m_rest / Notch;
        m_rest -= steps * Notch;
        return steps;
    }
    void reset() { m_rest = 0; }

private:
    int m_rest = 0;
};
