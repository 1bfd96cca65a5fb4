// The parts of a round after the turn.
#pragma once

// Closes the local human's day: the evening balance on the scroll, the day counters, bankruptcy.
void main_DayEnd();
// Closes every round: round-end events, cutscenes and, with the global work, the town's round step.
void main_RoundEnd();
