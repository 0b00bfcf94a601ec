/*
 * A codec library for the manager's tests. Its operation table is a tag
 * text, so a test sees which file a lookup reached. Built with the entry
 * name it exports (ACM_TEST_ENTRY, none without it) and ACM_TEST_NULL_CELL
 * for an entry that hands out nothing.
 */
#define ACM_TEST_EXPORT __attribute__((visibility("default")))

__attribute__((unused)) static const char kTable[] = ACM_TEST_TAG;

#ifdef ACM_TEST_ENTRY
ACM_TEST_EXPORT void ACM_TEST_ENTRY(void **cell)
{
#ifdef ACM_TEST_NULL_CELL
    (void)cell;
#else
    *cell = (void *)kTable;
#endif
}
#else
/* The entry the manager would look for, in the wrong case. */
ACM_TEST_EXPORT void JVQ_nosym_GetAddr(void **cell) { *cell = (void *)kTable; }
#endif
