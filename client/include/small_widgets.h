#ifndef SMALL_WIDGETS_H
#define SMALL_WIDGETS_H
#endif
