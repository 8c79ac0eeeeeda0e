/* The message that the package test changes to see the new program packed. */
const char* message(void) { return "the first message"; }
