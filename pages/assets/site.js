// @ts-check
// The official site's base address: the default web page the pages open, the address of the
// update service and the only place installers may come from. The host build reads this same
// line, so there is one definition; packagers set their own site here (no trailing slash).
export const OfficialSiteBase = 'https://mewlin.example.com';
