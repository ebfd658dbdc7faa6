// placeholder
module.exports = { checkAgainstFlash() { throw new Error('not yet'); } };
