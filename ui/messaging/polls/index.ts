/** Polls: the "/poll" command of the channel composer and the poll creator it opens. */
export { PollDialog } from "./poll-dialog";
export { createPoll, usePollCommand } from "./use-poll-command";
