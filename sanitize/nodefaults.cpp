// Builds without sanitizers need no leak-checker defaults.
