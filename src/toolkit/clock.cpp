// Placeholder so the toolkit library has a source until its parts land.
