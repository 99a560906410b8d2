#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// What a screen reader finds of the timeline: a slider over the measures,
// its value the cursor's measure and its description what stands there,
// with one child for each section of the plan (its name, measures and
// reason, and where it is on screen).
QAccessibleInterface* TimelineAccessibleFactory(const QString& className, QObject* object);
