import "@testing-library/jest-dom/vitest";

// jsdom lays nothing out and has no scrolling; the page still asks for it.
Element.prototype.scrollIntoView ??= function scrollIntoView() {};
