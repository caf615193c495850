// Undoing the start-up steps of an open in the reverse order.
#ifndef KS_CLOSE_DRIVER_H
#define KS_CLOSE_DRIVER_H

// Undoes every step whose start-up flag is set; nothing without the flag record.
void CloseDriver();

#endif
